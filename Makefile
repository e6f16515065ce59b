# The README's two commands, and the few others a developer wants.
#   make demo    build the library and lgdb only, then run lgdb on the shipped
#                demo database
#   make build   build everything: the library, the commands, the tests and
#                the benchmarks
#   make check   build and run every test, then again under ASan + UBSan,
#                and the thread tests under ThreadSanitizer; one line at the
#                end sums up the three runs
#   make fuzz    build the libFuzzer targets with clang and run each a while
#   make bench   build and run the benchmarks, then bench-peers
#   make bench-peers  lgdb as whole processes beside the sqlite3 shell,
#                DuckDB and the plain loop, on 200,000 and 2,000,000 arrivals
#   make bench-large  the same at 200,000, 2,000,000 and 20,000,000 arrivals,
#                with the growth from one size to the next (the largest takes
#                about 10 GB of disk and, for the join, 13 GB of memory)
#   make check-crash  kill the writing operations at random instants beside
#                appenders and readers, and print what was found
#   make check-net    the many-hosts scenarios in network namespaces (root):
#                an id server and client hosts on a bridge, with faults

BUILD       ?= build
BUILD_SAN   ?= build-san
BUILD_TSAN  ?= build-tsan
BUILD_FUZZ  ?= build-fuzz
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CRASH_JOBS  ?= 4
CMAKE_FLAGS ?=

.PHONY: all deps build demo check check-plain check-san check-tsan check-crash check-net fuzz bench bench-peers bench-large install clean

all: build

deps:
	@bash .ci/deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLG_WERROR=ON $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# What examples/demo.sh runs, and what that needs: not the tests and the
# benchmarks, which are most of the build (make check builds them).
DEMO_TARGETS ?= lgdb

demo: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@bash examples/demo.sh $(BUILD)

# Each run goes on after one that failed, so that the last line counts them
# all (.ci/summary, from each run's ctest log); the status is that of the worst.
CHECK_RUNS = normal=$(BUILD)/ctest.log sanitizers=$(BUILD_SAN)/ctest.log ThreadSanitizer=$(BUILD_TSAN)/ctest.log

check:
	@rm -f $(foreach r,$(CHECK_RUNS),$(lastword $(subst =, ,$(r))))
	@status=0; \
	for run in check-plain check-san check-tsan; do $(MAKE) --no-print-directory $$run || status=1; done; \
	bash .ci/summary $(CHECK_RUNS) || status=1; \
	exit $$status

check-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -O ctest.log

$(BUILD_SAN)/build.ninja: | deps
	cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLG_WERROR=ON -DLG_SANITIZE=ON -DLG_BENCH=OFF $(CMAKE_FLAGS)

check-san: $(BUILD_SAN)/build.ninja
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -O ctest.log

# Only the binaries that hold thread tests (suites named ...Threads) are
# built; ctest -R runs just those tests, and the tests of the table locks'
# release, whose faults were found beside the thread code.
TSAN_SUITES ?= Threads|LockRelease|LargeReplacedFile
TSAN_TESTS  ?= test_host test_core test_schema test_storage test_expr test_keys test_views test_services test_tools

$(BUILD_TSAN)/build.ninja: | deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLG_WERROR=ON -DLG_TSAN=ON -DLG_BENCH=OFF $(CMAKE_FLAGS)

check-tsan: $(BUILD_TSAN)/build.ninja
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_SUITES)' -O ctest.log

# Not in make check: a few minutes of random kills (tests/crash/loop).
# CRASH_ARGS goes to the loop, e.g. CRASH_ARGS="--kills 50 --seed 7".
CRASH_ARGS ?=

check-crash: build
	$(BUILD)/tests/crash/crash_loop --jobs $(CRASH_JOBS) $(CRASH_ARGS)

# Not in make check: a few minutes of hosts in network namespaces
# (tests/net/run.sh); NET_SCENARIOS picks some, e.g. "baseline loss".
# Where namespaces can't be made it says so and passes.
NET_SCENARIOS ?=

check-net: build
	bash tests/net/run.sh $(BUILD) $(NET_SCENARIOS)

$(BUILD_FUZZ)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLG_WERROR=ON -DLG_FUZZ=ON -DLG_TESTS=ON -DLG_BENCH=OFF $(CMAKE_FLAGS)

fuzz: $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets
	@bash tests/fuzz/run_fuzzers.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

bench: build
	@bash bench/run.sh $(BUILD)

# PEERS_ARGS goes to the script, e.g. PEERS_ARGS="--runs 3".
PEERS_ARGS ?=

bench-peers: build
	python3 bench/peers.py $(BUILD) $(PEERS_ARGS)

bench-large: build
	python3 bench/peers.py $(BUILD) --origins 20000,200000,2000000 $(PEERS_ARGS)

install: build
	cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_FUZZ)
