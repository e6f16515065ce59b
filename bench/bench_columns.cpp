// Reading whole columns of the generator's arrivals (2,000,000 by default)
// with dbread_columns: sta, time and amp together, the two numbers alone,
// the text alone, on all cores and on one thread, against a loop of dbgetv
// over the records, the way a reader of records gets the same arrays.
// Every figure is printed again at the end as a ratio.
//
// With --floor DATABASE it is the floor the Python package's benchmark
// (python_columns.py) measures to_pandas against: the same database
// opened, its arrivals' columns read into arrays by the library's own
// loop, one warm call and then the best of five, printed as
// "floor COLUMNS SECONDS" lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_database.h"
#include "bench_util.h"
#include "ratio_reporter.h"

namespace {

[[noreturn]] void die(const char *what) { lgbench::die("bench_columns", what); }

long origins_wanted() { return lgbench::env_long("LG_BENCH_COLUMNS_ORIGINS", 200000); }

// The arrays of one read of some of sta, time and amp.
struct Arrays {
    std::vector<char> sta;  // 7 bytes a value
    std::vector<double> time, amp;
    std::vector<unsigned char> sta_null, time_null, amp_null;
    explicit Arrays(long n)
        : sta(static_cast<size_t>(n) * 7), time(static_cast<size_t>(n)), amp(static_cast<size_t>(n)),
          sta_null(static_cast<size_t>(n)), time_null(static_cast<size_t>(n)), amp_null(static_cast<size_t>(n)) {}
    std::vector<Dbcolumn> columns(const std::string &which) {
        std::vector<Dbcolumn> out;
        if (which.find("sta") != std::string::npos) out.push_back({"sta", dbSTRING, 7, sta.data(), sta_null.data()});
        if (which.find("time") != std::string::npos)
            out.push_back({"time", dbREAL, 0, time.data(), time_null.data()});
        if (which.find("amp") != std::string::npos) out.push_back({"amp", dbREAL, 0, amp.data(), amp_null.data()});
        return out;
    }
};

void read_columns(Dbptr arrival, long n, Arrays &arrays, const std::string &which) {
    std::vector<Dbcolumn> columns = arrays.columns(which);
    if (dbread_columns(arrival, 0, n, static_cast<long>(columns.size()), columns.data()) != 0) die("dbread_columns");
}

// The same arrays by a loop of dbgetv, with dbis_null for the flags.
void dbgetv_loop(Dbptr arrival, long n, Arrays &arrays) {
    Dbptr r = arrival;
    Dbptr sta = dblookup(arrival, nullptr, nullptr, const_cast<char *>("sta"), nullptr);
    Dbptr time = dblookup(arrival, nullptr, nullptr, const_cast<char *>("time"), nullptr);
    Dbptr amp = dblookup(arrival, nullptr, nullptr, const_cast<char *>("amp"), nullptr);
    for (long i = 0; i < n; i++) {
        const size_t k = static_cast<size_t>(i);
        r.record = sta.record = time.record = amp.record = i;
        if (dbgetv(r, nullptr, "sta", &arrays.sta[k * 7], "time", &arrays.time[k], "amp", &arrays.amp[k], nullptr) != 0)
            die("dbgetv");
        arrays.sta_null[k] = static_cast<unsigned char>(dbis_null(sta));
        arrays.time_null[k] = static_cast<unsigned char>(dbis_null(time));
        arrays.amp_null[k] = static_cast<unsigned char>(dbis_null(amp));
    }
}

struct Fixture {
    lgbench::Database database;
    Dbptr arrival{};
    long records = 0;

    explicit Fixture(const char *existing)
        : database("bench_columns", "lgbenchcolumns", origins_wanted(), existing), arrival(database.arrival(&records)) {}
};

Fixture &fixture() {
    static Fixture f(nullptr);
    return f;
}

void finish(benchmark::State &state, const Fixture &f) {
    state.counters["records"] = static_cast<double>(f.records);
    state.counters["ns/record"] =
        benchmark::Counter(static_cast<double>(f.records), benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

void run_columns(benchmark::State &state, const char *which) {
    Fixture &f = fixture();
    Arrays arrays(f.records);
    read_columns(f.arrival, f.records, arrays, which);  // the mapping faulted in before the count
    for (auto _ : state) {
        read_columns(f.arrival, f.records, arrays, which);
        benchmark::DoNotOptimize(arrays.time.data());
    }
    finish(state, f);
}

void BM_columns_sta_time_amp(benchmark::State &state) { run_columns(state, "sta time amp"); }
void BM_columns_time_amp(benchmark::State &state) { run_columns(state, "time amp"); }
void BM_columns_sta(benchmark::State &state) { run_columns(state, "sta"); }
BENCHMARK(BM_columns_sta_time_amp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_columns_time_amp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_columns_sta)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_columns_sta_time_amp_one_thread(benchmark::State &state) {
    setenv("DBNOTHREADS", "1", 1);
    run_columns(state, "sta time amp");
    unsetenv("DBNOTHREADS");
}
BENCHMARK(BM_columns_sta_time_amp_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_dbgetv_loop_one_thread(benchmark::State &state) {
    Fixture &f = fixture();
    Arrays arrays(f.records);
    for (auto _ : state) {
        dbgetv_loop(f.arrival, f.records, arrays);
        benchmark::DoNotOptimize(arrays.time.data());
    }
    finish(state, f);
}
BENCHMARK(BM_dbgetv_loop_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

double seconds_of(Dbptr arrival, long n, Arrays &arrays, const std::string &which) {
    const auto start = std::chrono::steady_clock::now();
    read_columns(arrival, n, arrays, which);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor of python_columns.py: the first call, then the best of five.
int floor_process(const char *database) {
    Fixture f(database);
    for (const char *which : {"sta time amp", "time amp", "sta"}) {
        Arrays arrays(f.records);
        const double first = seconds_of(f.arrival, f.records, arrays, which);
        double best = 1e30;
        for (int i = 0; i < 5; i++) {
            const double s = seconds_of(f.arrival, f.records, arrays, which);
            if (s < best) best = s;
        }
        std::string name = which;
        for (char &c : name)
            if (c == ' ') c = ',';
        std::printf("floor %s %.6f first %.6f records %ld\n", name.c_str(), best, first, f.records);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--floor") == 0 && i + 1 < argc) return floor_process(argv[i + 1]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lgbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("ratios in this run",
                          {
                              {"dbgetv loop, one thread / dbread_columns, one thread", "BM_dbgetv_loop_one_thread",
                               "BM_columns_sta_time_amp_one_thread"},
                              {"dbread_columns, one thread / all cores", "BM_columns_sta_time_amp_one_thread",
                               "BM_columns_sta_time_amp"},
                              {"sta, time, amp / time, amp", "BM_columns_sta_time_amp", "BM_columns_time_amp"},
                              {"sta, time, amp / sta", "BM_columns_sta_time_amp", "BM_columns_sta"},
                          });
    benchmark::Shutdown();
    return 0;
}
