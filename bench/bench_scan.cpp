// A whole-table scan of the generator's arrivals (2,000,000 by default)
// for `time > 2417182060 && sta == "ST06"`, against the floor of a plain
// loop over the mapped bytes, one thread and all cores, and SQLite's full
// scan of the same rows already loaded.  Every figure is printed again at
// the end as a ratio to its floor measured in the same run.
// The floor as a whole process, for timings of whole commands, is
// scan_floor (scan_floor.cpp); both run the loop of support/plain_scan.h.
//
// With --instructions [DATABASE] the program makes a smaller table (or
// reads the one given) and runs each pass
// once more under callgrind's client requests (run it under
// valgrind --tool=callgrind): each pass is dumped on its own, so the dumps
// hold the instructions of that pass alone.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include "bench_database.h"
#include "bench_util.h"
#include "p_db.h"
#include "plain_scan.h"
#include "ratio_reporter.h"

#ifndef LG_NO_SQLITE
#include <sqlite3.h>
#endif

namespace {

const char *const kQuery = "time > 2417182060 && sta == \"ST06\"";
constexpr double kAfter = 2417182060.0;
const char *const kStation = "ST06";

[[noreturn]] void die(const char *what) { lgbench::die("bench_scan", what); }

long origins_wanted() { return lgbench::env_long("LG_BENCH_SCAN_ORIGINS", 200000); }

struct Fixture {
    std::unique_ptr<lgbench::Database> database;
    Dbptr arrival{};
    long records = 0;
    lgbench::ScanLayout layout;  // where the plain loop finds the records and their fields
#ifndef LG_NO_SQLITE
    sqlite3 *sql = nullptr;
#endif

    // A new database of the generator's, or the one at existing.
    Fixture(long origins, const char *existing)
        : database(std::make_unique<lgbench::Database>("bench_scan", "lgbenchscan", origins, existing)) {
        arrival = database->arrival(&records);
        layout.records = records;
        dbquery(arrival, dbRECORD_SIZE, &layout.record_size);
        field("sta", &layout.sta_at, &layout.sta_size);
        field("time", &layout.time_at, &layout.time_size);
        Dbptr first = arrival;
        first.record = 0;
        char *location = nullptr;
        dbresolve(first, nullptr, nullptr, nullptr, nullptr, &location, nullptr);
        layout.data = location;
    }
    ~Fixture() {
#ifndef LG_NO_SQLITE
        if (sql) sqlite3_close(sql);
#endif
    }
    void field(const char *name, long *at, long *size) {
        Dbptr f = dblookup(arrival, nullptr, nullptr, const_cast<char *>(name), nullptr);
        Field *found = nullptr;
        f.record = 0;
        if (dbresolve(f, nullptr, nullptr, nullptr, &found, nullptr, size) == dbINVALID || !found) die("field");
        *at = found->disp;
    }
#ifndef LG_NO_SQLITE
    // The same rows in an in-memory SQLite table, loaded once.
    sqlite3 *sqlite() {
        if (sql) return sql;
        if (sqlite3_open(":memory:", &sql) != SQLITE_OK) die("sqlite3_open");
        sqlite3_exec(sql, "CREATE TABLE arrival (sta TEXT, time REAL); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO arrival VALUES (?, ?)", -1, &insert, nullptr);
        Dbptr r = arrival;
        for (r.record = 0; r.record < records; r.record++) {
            char sta[16];
            double time = 0;
            if (dbgetv(r, nullptr, "sta", sta, "time", &time, nullptr) != 0) die("dbgetv");
            sqlite3_bind_text(insert, 1, sta, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 2, time);
            if (sqlite3_step(insert) != SQLITE_DONE) die("sqlite insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr);
        return sql;
    }
#endif
};

long origins_in_use = 0;
const char *existing_database = nullptr;

Fixture &fixture() {
    static Fixture f(origins_in_use ? origins_in_use : origins_wanted(), existing_database);
    return f;
}

const lgbench::ScanQuery kFloorQuery{kStation, kAfter};

long subset_count(const Fixture &f) {
    Dbptr view = dbsubset(f.arrival, const_cast<char *>(kQuery), nullptr);
    if (view.table < 0) die("dbsubset");
    long n = 0;
    dbquery(view, dbRECORD_COUNT, &n);
    dbfree(view);
    return n;
}

// dbsubset in one thread: DBNOTHREADS is read on each call.
long subset_one_thread(const Fixture &f) {
    setenv("DBNOTHREADS", "1", 1);
    const long n = subset_count(f);
    unsetenv("DBNOTHREADS");
    return n;
}

#ifndef LG_NO_SQLITE
long sqlite_count(Fixture &f) {
    sqlite3 *sql = f.sqlite();
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(sql, "SELECT count(*) FROM arrival WHERE time > ?1 AND sta = ?2", -1, &q, nullptr);
    sqlite3_bind_double(q, 1, kAfter);
    sqlite3_bind_text(q, 2, kStation, -1, SQLITE_STATIC);
    if (sqlite3_step(q) != SQLITE_ROW) die("sqlite select");
    const long n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    return n;
}
#endif

void finish(benchmark::State &state, const Fixture &f, long kept) {
    const double records = static_cast<double>(state.iterations()) * static_cast<double>(f.records);
    state.counters["ns_per_record"] = benchmark::Counter(records, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kept"] = static_cast<double>(kept);
    state.SetItemsProcessed(static_cast<int64_t>(records));
}

void BM_floor_one_thread(benchmark::State &state) {
    Fixture &f = fixture();
    long kept = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept = lgbench::plain_range<false>(f.layout, kFloorQuery, 0, f.records));
    finish(state, f, kept);
}
BENCHMARK(BM_floor_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_floor_prefetch_one_thread(benchmark::State &state) {
    Fixture &f = fixture();
    long kept = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept = lgbench::plain_range<true>(f.layout, kFloorQuery, 0, f.records));
    finish(state, f, kept);
}
BENCHMARK(BM_floor_prefetch_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_floor_all_cores(benchmark::State &state) {
    Fixture &f = fixture();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    long kept = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept = lgbench::plain_threads(f.layout, kFloorQuery, threads));
    finish(state, f, kept);
}
BENCHMARK(BM_floor_all_cores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_floor_prefetch_all_cores(benchmark::State &state) {
    Fixture &f = fixture();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    long kept = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept = lgbench::plain_threads<true>(f.layout, kFloorQuery, threads));
    finish(state, f, kept);
}
BENCHMARK(BM_floor_prefetch_all_cores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_dbsubset_one_thread(benchmark::State &state) {
    Fixture &f = fixture();
    long kept = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept = subset_one_thread(f));
    finish(state, f, kept);
}
BENCHMARK(BM_dbsubset_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_dbsubset_all_cores(benchmark::State &state) {
    Fixture &f = fixture();
    long kept = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept = subset_count(f));
    finish(state, f, kept);
}
BENCHMARK(BM_dbsubset_all_cores)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifndef LG_NO_SQLITE
void BM_sqlite_full_scan(benchmark::State &state) {
    Fixture &f = fixture();
    f.sqlite();
    long kept = 0;
    for (auto _ : state) benchmark::DoNotOptimize(kept = sqlite_count(f));
    finish(state, f, kept);
}
BENCHMARK(BM_sqlite_full_scan)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// One pass of each, each in its own callgrind dump; the warm pass before it
// maps and faults in the table outside the count.
int count_instructions(const char *existing) {
    existing_database = existing;
    origins_in_use = std::getenv("LG_BENCH_SCAN_ORIGINS") ? origins_wanted() : 20000;
    Fixture &f = fixture();
    std::printf("records %ld\n", f.records);
    auto pass = [&](const char *name, auto run) {
        run();
        CALLGRIND_ZERO_STATS;
        const long kept = run();
        CALLGRIND_DUMP_STATS_AT(name);
        std::printf("%s kept %ld\n", name, kept);
    };
    pass("floor_one_thread", [&] { return lgbench::plain_range<false>(f.layout, kFloorQuery, 0, f.records); });
    pass("dbsubset_one_thread", [&] { return subset_one_thread(f); });
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--instructions") == 0) return count_instructions(i + 1 < argc ? argv[i + 1] : nullptr);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lgbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(reporter.has_medians() ? "ratios in this run (medians)" : "ratios in this run (single runs)",
                          {
                              {"dbsubset, one thread / floor, one thread", "BM_dbsubset_one_thread",
                               "BM_floor_one_thread"},
                              {"dbsubset, all cores / floor, all cores", "BM_dbsubset_all_cores", "BM_floor_all_cores"},
                              {"dbsubset, one thread / prefetching floor, one thread", "BM_dbsubset_one_thread",
                               "BM_floor_prefetch_one_thread"},
                              {"dbsubset, all cores / prefetching floor, all cores", "BM_dbsubset_all_cores",
                               "BM_floor_prefetch_all_cores"},
                              {"SQLite full scan, loaded / floor, one thread", "BM_sqlite_full_scan",
                               "BM_floor_one_thread"},
                              {"floor, one thread / floor, all cores", "BM_floor_one_thread", "BM_floor_all_cores"},
                          });
    benchmark::Shutdown();
    return 0;
}
