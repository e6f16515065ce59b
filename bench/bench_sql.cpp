// SQL through the module against SQLite on a copy: `SELECT count(*) FROM
// arrival WHERE time > X AND sta = 'ST06'` (X the median time) on the
// generator's arrivals (2,000,000 from 200,000 origins; LG_BENCH_SQL_ORIGINS
// sets another count) through the module as the planner chooses (a key search of the
// index on (sta time), built by a first query outside the timing, whose
// time is printed), through the module's scan loop (the same condition
// written "sta >= 'ST06' AND sta <= 'ST06'", which keys don't search),
// through the module with nothing handed down (every record to SQLite),
// and by SQLite on a copy of the whole table imported into memory through
// the module, without and with an index on (sta, time).  The ratios to
// SQLite's full scan of its copy are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_database.h"
#include "bench_util.h"
#include "lg_sqlite.h"
#include "ratio_reporter.h"

namespace {

// The median arrival time, found once the copy is made: half the station's
// arrivals are later.
double after = 0;
const char *const kStation = "ST06";

[[noreturn]] void die(const char *what) { lgbench::die("bench_sql", what); }

struct Fixture {
    lgbench::Database database{"bench_sql", "lgbenchsql", lgbench::env_long("LG_BENCH_SQL_ORIGINS", 200000)};
    sqlite3 *db = nullptr;
    long records = 0;
    double first_query = 0, import = 0;

    Fixture() {
        const std::string &path = database.path();
        records = database.counts().arrival;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK || lg_sql::register_all(db) != SQLITE_OK) die("sqlite3_open");
        exec("CREATE VIRTUAL TABLE arrival USING lg('" + path + "', arrival)");
        auto t0 = std::chrono::steady_clock::now();
        exec("CREATE TABLE copy AS SELECT * FROM arrival");
        auto t1 = std::chrono::steady_clock::now();
        after = median_time();
        auto t2 = std::chrono::steady_clock::now();
        count("SELECT count(*) FROM arrival WHERE time > ?1 AND sta = ?2");
        auto t3 = std::chrono::steady_clock::now();
        exec("CREATE TABLE indexed AS SELECT * FROM copy; CREATE INDEX indexed_sta_time ON indexed(sta, time)");
        import = std::chrono::duration<double>(t1 - t0).count();
        first_query = std::chrono::duration<double>(t3 - t2).count();
    }
    ~Fixture() { sqlite3_close(db); }
    void exec(const std::string &sql) {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
            die("sql");
        }
    }
    double median_time() {
        sqlite3_stmt *q = nullptr;
        const std::string sql = "SELECT time FROM copy ORDER BY time LIMIT 1 OFFSET " + std::to_string(records / 2);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK || sqlite3_step(q) != SQLITE_ROW)
            die(sqlite3_errmsg(db));
        const double t = sqlite3_column_double(q, 0);
        sqlite3_finalize(q);
        return t;
    }
    long count(const char *sql) {
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
        sqlite3_bind_double(q, 1, after);
        sqlite3_bind_text(q, 2, kStation, -1, SQLITE_STATIC);
        if (sqlite3_step(q) != SQLITE_ROW) die(sqlite3_errmsg(db));
        const long n = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        return n;
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

long expected = -1;

void run(benchmark::State &state, const char *sql) {
    Fixture &f = fixture();
    long n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = f.count(sql));
    if (expected < 0) expected = f.count("SELECT count(*) FROM copy WHERE time > ?1 AND sta = ?2");
    if (n != expected) state.SkipWithError("the count differs from SQLite's on the copy");
    state.counters["records"] = static_cast<double>(f.records);
    state.counters["count"] = static_cast<double>(n);
}

void BM_module_key_search(benchmark::State &state) {
    run(state, "SELECT count(*) FROM arrival WHERE time > ?1 AND sta = ?2");
}
BENCHMARK(BM_module_key_search)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_module_scan_loop(benchmark::State &state) {
    run(state, "SELECT count(*) FROM arrival WHERE time > ?1 AND sta >= ?2 AND sta <= ?2");
}
BENCHMARK(BM_module_scan_loop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_module_every_record(benchmark::State &state) {
    run(state, "SELECT count(*) FROM arrival WHERE +time > ?1 AND +sta = ?2");
}
BENCHMARK(BM_module_every_record)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_sqlite_copy_full_scan(benchmark::State &state) {
    run(state, "SELECT count(*) FROM copy WHERE time > ?1 AND sta = ?2");
}
BENCHMARK(BM_sqlite_copy_full_scan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_sqlite_copy_indexed(benchmark::State &state) {
    run(state, "SELECT count(*) FROM indexed WHERE time > ?1 AND sta = ?2");
}
BENCHMARK(BM_sqlite_copy_indexed)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_ratios(const lgbench::RatioReporter &reporter) {
    const char *base = "BM_sqlite_copy_full_scan";
    const auto &seconds = reporter.seconds();
    auto b = seconds.find(base);
    std::printf("\nfirst query through the module (builds the index on sta, time): %.3f s\n", fixture().first_query);
    std::printf("import of the table into SQLite through the module: %.3f s\n", fixture().import);
    if (b == seconds.end() || b->second <= 0) return;
    std::printf("ratios in this run, to SQLite's full scan of its copy:\n");
    for (const auto &[name, s] : seconds)
        if (name != base) std::printf("  %-28s %8.4f\n", name.c_str(), s / b->second);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lgbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
