// The view operators on 1,000,000 arrivals of 200 stations associated with
// 5,000 origins, with SQLite beside us on the same rows in the same
// program (its indexes built beforehand where a user would make them),
// and a plain single-threaded loop over the mapped bytes for the subset;
// the join and the subset of its rows with the peak of memory each takes
// beside its time, and the ratios to the peer's at the end.  With
// --database PATH, the join of origin, assoc and arrival of a database
// (lggen's) and its subset delta < 30, timed and measured alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "generate.h"
#include "p_db.h"
#include "peak_memory.h"
#include "ratio_reporter.h"
#include "table_writer.h"

#ifndef LG_NO_SQLITE
#include <sqlite3.h>
#endif

namespace {

// The counts fix the shape of the data: 1,000,000 arrivals over 5,000 origins make about 200
// arrivals an origin, and over 200 stations about 5,000 a station. Several benchmarks check their
// row counts against these constants.
constexpr long kArrivals = 1000000, kOrigins = 5000;
constexpr int kStations = 200;
constexpr double kStart = 1704067200.0;
// Seconds. The origins are spread evenly over this span, so they lie 31536000 / 5000 = 6307.2 s
// apart.
constexpr double kSpan = 365.0 * 86400.0;
// 1704067200 + 31536000 / 2 = 1719835200, the number written out in kSubset. The plain loop and
// the SQLite scan take the threshold from here and dbsubset takes it from the text, so a change to
// kStart or kSpan needs the text changed too.
const double kThreshold = kStart + kSpan / 2;  // time > T keeps about half
// One of the names S000 to S199 that write() generates, repeated inside kSubset. About 5,000
// arrivals carry it, and with the time condition about 2,500 remain.
const char *const kStation = "S017";
const char *const kSubset = "time > 1719835200.0 && sta == \"S017\"";
// delta takes the values 0.00 to 179.99 in steps of 0.01, so 3,000 of 18,000 possible values pass.
// The text is also pasted after "assoc." into an SQL query, so it has to begin with the column
// name and be valid in both languages.
const char *const kJoinSubset = "delta < 30";  // about a sixth of the joined rows

[[noreturn]] void die(const char *what) { lgbench::die("bench_views", what); }

Tbl *list(std::initializer_list<const char *> texts) { return lgbench::text_list(texts); }

// The data both sides work on: a database in a temporary directory, the same values in vectors
// indexed by arrival number, and the SQLite copy loaded from those vectors. Index i stands for
// record i of arrival and of assoc, whose arid is i + 1.
struct Fixture {
    std::string dir;
    Dbptr db{}, arrival{}, assoc{}, origin{};
    std::vector<std::string> sta;
    std::vector<double> time;
    std::vector<long> orid_of;  // assoc i links arrival i with this origin
    std::vector<double> delta;  // of assoc i
#ifndef LG_NO_SQLITE
    sqlite3 *sql = nullptr;
#endif

    // The order matters: the descriptor file must exist before dbopen, write() needs the open
    // database, and load_sqlite() needs the vectors that write() fills.
    Fixture() {
        dir = lgbench::temp_dir("lgbenchviews");
        const std::string path = dir + "/big";
        // The path given to dbopen is a small text file holding the schema name; the tables are
        // written beside it in the same temporary directory.
        FILE *f = std::fopen(path.c_str(), "w");
        std::fputs("css3.0\n", f);
        std::fclose(f);
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) die("dbopen");
        write();
        arrival = dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
        assoc = dblookup(db, nullptr, const_cast<char *>("assoc"), nullptr, nullptr);
        origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
#ifndef LG_NO_SQLITE
        load_sqlite();
#endif
    }
    ~Fixture() {
#ifndef LG_NO_SQLITE
        sqlite3_close(sql);
#endif
        // The database is closed before its directory is removed. The error_code form of
        // remove_all reports a failure through ec instead of throwing, which inside a destructor
        // would end the program.
        dbclose(db);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Generates the three tables with a fixed seed, so each run of the program measures the same
    // rows. Both the number and the order of the next() calls decide the data: one more call
    // shifts all values after it.
    void write() {
        unsigned long seed = 12345;
        auto next = [&] {
            // A linear congruential step that relies on unsigned wraparound. The low bits of such
            // a generator have short periods, so the shift drops the lowest 33 and the remainders
            // below are taken from the high ones.
            seed = seed * 6364136223846793005UL + 1442695040888963407UL;
            return seed >> 33;
        };
        {
            lggen::Table_writer w(db, "origin", lggen::Write_mode::bulk, {"lat", "lon", "depth", "time", "orid"});
            // orid runs from 1 to 5000 with the time rising with it: origin 1 lies 6307.2 s after
            // kStart and origin 5000 at kStart + kSpan. The calls of next() inside the braces are
            // evaluated from left to right, so the values do not depend on the compiler.
            for (long o = 1; o <= kOrigins; o++)
                w.add({-60.0 + static_cast<double>(next() % 120000) / 1000.0, static_cast<double>(next() % 360000) / 1000.0 - 180.0,
                       static_cast<double>(next() % 600), kStart + kSpan * static_cast<double>(o) / kOrigins, o});
            if (w.finish() != 0) die("writing origins");
        }
        sta.resize(kArrivals);
        time.resize(kArrivals);
        orid_of.resize(kArrivals);
        delta.resize(kArrivals);
        {
            lggen::Table_writer a(db, "arrival", lggen::Write_mode::bulk, {"sta", "time", "arid", "chan", "iphase"});
            lggen::Table_writer s(db, "assoc", lggen::Write_mode::bulk, {"arid", "orid", "sta", "phase", "delta"});
            // Each pass writes one arrival and the one assoc row that links it to an existing
            // origin. The three-way join therefore has exactly kArrivals rows, which the join
            // benchmarks check.
            for (long i = 0; i < kArrivals; i++) {
                const long o = static_cast<long>(next() % kOrigins) + 1;
                char name[8];
                // "S%03lu" gives four characters for station numbers 0 to 199, so the name and its
                // terminator fit in the 8 bytes.
                std::snprintf(name, sizeof name, "S%03lu", next() % kStations);
                // An arrival falls 0 to 899.999 s after its own origin. The next origin comes
                // 6307.2 s later, so the arrivals of different origins never overlap in time.
                const double t = kStart + kSpan * static_cast<double>(o) / kOrigins + static_cast<double>(next() % 900000) / 1000.0;
                sta[static_cast<size_t>(i)] = name;
                time[static_cast<size_t>(i)] = std::strtod(std::to_string(t).c_str(), nullptr);
                // The origin number and delta are not read back below as sta and time are; the
                // generated values go to SQLite as they are. delta has at most two decimals.
                orid_of[static_cast<size_t>(i)] = o;
                delta[static_cast<size_t>(i)] = static_cast<double>(next() % 18000) / 100.0;
                a.add({name, t, i + 1, "BHZ", i % 3 ? "P" : "S"});
                s.add({i + 1, o, name, i % 3 ? "P" : "S", delta[static_cast<size_t>(i)]});
            }
            if (a.finish() != 0 || s.finish() != 0) die("writing arrivals");
        }
        // Read back as the table holds them, so that both sides see one set of values.
        Dbptr r = dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
        // Relies on the records lying in the order they were added, so that record r replaces
        // element r of sta and time while orid_of and delta still belong to the same arrival.
        for (r.record = 0; r.record < kArrivals; r.record++) {
            char s[8];
            if (dbgetv(r, nullptr, "sta", s, "time", &time[static_cast<size_t>(r.record)], nullptr) != 0) die("dbgetv");
            sta[static_cast<size_t>(r.record)] = s;
        }
    }
#ifndef LG_NO_SQLITE
    void exec(const char *text) {
        char *error = nullptr;
        if (sqlite3_exec(sql, text, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
            std::abort();
        }
    }
    // Copies the vectors into a database in memory. All inserts run in one transaction, opened by
    // the BEGIN that ends the first batch and closed by the COMMIT before the indexes are made.
    void load_sqlite() {
        if (sqlite3_open(":memory:", &sql) != SQLITE_OK) die("sqlite3_open");
        exec("CREATE TABLE origin(orid INTEGER, time REAL); CREATE TABLE arrival(arid INTEGER, sta TEXT, time REAL);"
             "CREATE TABLE assoc(arid INTEGER, orid INTEGER, delta REAL); BEGIN;");
        sqlite3_stmt *o = nullptr, *a = nullptr, *s = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO origin VALUES (?, ?)", -1, &o, nullptr);
        sqlite3_prepare_v2(sql, "INSERT INTO arrival VALUES (?, ?, ?)", -1, &a, nullptr);
        sqlite3_prepare_v2(sql, "INSERT INTO assoc VALUES (?, ?, ?)", -1, &s, nullptr);
        for (long i = 1; i <= kOrigins; i++) {
            sqlite3_bind_int64(o, 1, i);
            // The same formula as in write(), since the origin times are not kept in a vector.
            sqlite3_bind_double(o, 2, kStart + kSpan * static_cast<double>(i) / kOrigins);
            if (sqlite3_step(o) != SQLITE_DONE) die("insert origin");
            sqlite3_reset(o);
        }
        for (long i = 0; i < kArrivals; i++) {
            sqlite3_bind_int64(a, 1, i + 1);
            // SQLITE_STATIC makes SQLite use the string's bytes without a copy, so sta must not
            // change between the bind and the step that inserts the row.
            sqlite3_bind_text(a, 2, sta[static_cast<size_t>(i)].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(a, 3, time[static_cast<size_t>(i)]);
            if (sqlite3_step(a) != SQLITE_DONE) die("insert arrival");
            // A statement must be reset before it can be bound and stepped again. The reset keeps
            // the old bindings, but every parameter is bound anew in the next pass.
            sqlite3_reset(a);
            sqlite3_bind_int64(s, 1, i + 1);
            sqlite3_bind_int64(s, 2, orid_of[static_cast<size_t>(i)]);
            sqlite3_bind_double(s, 3, delta[static_cast<size_t>(i)]);
            if (sqlite3_step(s) != SQLITE_DONE) die("insert assoc");
            sqlite3_reset(s);
        }
        // Statements have to be finalized before the connection is closed; sqlite3_close refuses
        // while one is still open.
        sqlite3_finalize(o);
        sqlite3_finalize(a);
        sqlite3_finalize(s);
        // The indexes are built once the rows are in, which is cheaper than keeping them up to
        // date at each insert. They cover the join keys only: no index helps a search, sort or
        // grouping by sta or time.
        exec("COMMIT; CREATE INDEX origin_orid ON origin(orid); CREATE INDEX assoc_orid ON assoc(orid);"
             "CREATE INDEX arrival_arid ON arrival(arid);");
    }
    // Steps through every row of the query; the number of rows.
    long rows(const char *query) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(sql, query, -1, &st, nullptr) != SQLITE_OK) die(sqlite3_errmsg(sql));
        long n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Reading the first column makes each row deliver a value, and DoNotOptimize keeps the
            // compiler from dropping the read.
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            n++;
        }
        sqlite3_finalize(st);
        return n;
    }
#endif
    long count(Dbptr view) {
        long n = 0;
        dbquery(view, dbRECORD_COUNT, &n);
        return n;
    }
};

// Built at the first call and destroyed at exit. Each benchmark calls it ahead of its timed loop,
// so whichever runs first pays for the setup outside its measured time, and a run with --database
// never builds it.
Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_dbsubset(benchmark::State &state) {
    Fixture &f = fixture();
    long kept = 0;
    for (auto _ : state) {
        Dbptr v = dbsubset(f.arrival, const_cast<char *>(kSubset), nullptr);
        if (v.table < 0) die("dbsubset");
        // The count is asked for inside the timed part, so it is included in the time; only the
        // freeing of the view is left out.
        kept = f.count(v);
        state.PauseTiming();
        dbfree(v);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(kept);
}
// The fixed number of iterations keeps the framework from calling the function again and again to
// find a count of its own. UseRealTime reports wall time rather than the CPU time of the main
// thread.
BENCHMARK(BM_dbsubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The mapped records read in place: the station compared where it lies,
// the time converted only for that station's records.
void BM_plain_loop_subset(benchmark::State &state) {
    Fixture &f = fixture();
    char *data = nullptr;
    long size = 0;
    Dbptr sta_field = dblookup(f.arrival, nullptr, nullptr, const_cast<char *>("sta"), nullptr);
    Dbptr time_field = dblookup(f.arrival, nullptr, nullptr, const_cast<char *>("time"), nullptr);
    // With record 0 set, dbresolve gives the address of each field inside the first record, from
    // which the offsets are taken.
    sta_field.record = time_field.record = 0;
    char *sta0 = nullptr, *time0 = nullptr;
    dbquery(f.arrival, dbTABLE_ADDRESS, &data);
    dbquery(f.arrival, dbRECORD_SIZE, &size);
    dbresolve(sta_field, nullptr, nullptr, nullptr, nullptr, &sta0, nullptr);
    dbresolve(time_field, nullptr, nullptr, nullptr, nullptr, &time0, nullptr);
    // The offset of a field within a record is its address in record 0 less the address of the
    // table. It holds for each record because they all have the same size.
    const long sta_at = sta0 - data, time_at = time0 - data;
    const size_t len = std::strlen(kStation);
    long kept = 0;
    for (auto _ : state) {
        kept = 0;
        for (long r = 0; r < kArrivals; r++) {
            const char *rec = data + r * size;
            // The blank after the name completes the comparison: the first four bytes alone would
            // also accept a longer name such as S0171. Most records are dropped here, before the
            // costlier conversion.
            if (std::memcmp(rec + sta_at, kStation, len) != 0 || rec[sta_at + static_cast<long>(len)] != ' ') continue;
            // strtod skips the blanks that pad the field and stops at the first character that
            // cannot belong to the number, so the field needs no terminating null.
            if (std::strtod(rec + time_at, nullptr) > kThreshold) kept++;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.counters["rows"] = static_cast<double>(kept);
}
BENCHMARK(BM_plain_loop_subset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_dbjoin_origin_assoc_arrival(benchmark::State &state) {
    Fixture &f = fixture();
    long n = 0;
    for (auto _ : state) {
        // Our time includes the indexes each join builds.
        state.PauseTiming();
        // Without the flush the second iteration would find the indexes of the first and measure a
        // shorter job. The flush itself is not timed.
        dbflush_indexes(f.assoc);
        dbflush_indexes(f.arrival);
        state.ResumeTiming();
        // No key lists are passed, so dbjoin picks the common fields itself. The origins are
        // joined to assoc first, and that view to arrival.
        Dbptr oa = dbjoin(f.origin, f.assoc, nullptr, nullptr, 0, nullptr, nullptr);
        if (oa.table < 0) die("dbjoin origin assoc");
        Dbptr all = dbjoin(oa, f.arrival, nullptr, nullptr, 0, nullptr, nullptr);
        if (all.table < 0) die("dbjoin arrival");
        n = f.count(all);
        state.PauseTiming();
        dbfree(all);
        dbfree(oa);
        state.ResumeTiming();
    }
    // Each assoc row has exactly one origin and one arrival, so any other count means that a key
    // did not match or matched twice.
    if (n != kArrivals) die("the join lost rows");
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_dbjoin_origin_assoc_arrival)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The join of the three tables, then its rows where delta < 30, with the
// peak of memory above what was resident before (the indexes made
// beforehand, as SQLite's are).
void BM_join_then_subset(benchmark::State &state) {
    Fixture &f = fixture();
    // An untimed join whose views are thrown away at once. What remains is the indexes of assoc
    // and arrival, which the loop does not flush, so neither its times nor its peaks include
    // building them.
    Dbptr first = dbjoin(f.origin, f.assoc, nullptr, nullptr, 0, nullptr, nullptr);
    Dbptr warm = dbjoin(first, f.arrival, nullptr, nullptr, 0, nullptr, nullptr);
    if (warm.table < 0) die("dbjoin");
    dbfree(warm);
    dbfree(first);
    long n = 0;
    double peak = 0, join_peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lgbench::PeakMemory memory;
        memory.start();
        state.ResumeTiming();
        Dbptr oa = dbjoin(f.origin, f.assoc, nullptr, nullptr, 0, nullptr, nullptr);
        Dbptr all = dbjoin(oa, f.arrival, nullptr, nullptr, 0, nullptr, nullptr);
        if (all.table < 0) die("dbjoin arrival");
        state.PauseTiming();
        // The measurement started before the join is read here for the join alone and again after
        // the subset for both together, so peak_MB includes what the join took. Each is the
        // largest over the iterations.
        join_peak = std::max(join_peak, memory.mb());
        state.ResumeTiming();
        Dbptr part = dbsubset(all, const_cast<char *>(kJoinSubset), nullptr);
        if (part.table < 0) die("dbsubset of the join");
        n = f.count(part);
        state.PauseTiming();
        peak = std::max(peak, memory.mb());
        dbfree(part);
        dbfree(all);
        dbfree(oa);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(n);
    state.counters["peak_MB"] = peak;
    state.counters["join_peak_MB"] = join_peak;
}
BENCHMARK(BM_join_then_subset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The subset alone, of the joined view's rows: the fields read from the
// base records the rows point to.
void BM_subset_of_joined_view(benchmark::State &state) {
    Fixture &f = fixture();
    // The view is made once, outside the loop, so it is already resident when the measurement
    // starts and peak_MB shows what the subset adds to it.
    Dbptr oa = dbjoin(f.origin, f.assoc, nullptr, nullptr, 0, nullptr, nullptr);
    Dbptr all = dbjoin(oa, f.arrival, nullptr, nullptr, 0, nullptr, nullptr);
    if (all.table < 0) die("dbjoin");
    long n = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lgbench::PeakMemory memory;
        memory.start();
        state.ResumeTiming();
        Dbptr part = dbsubset(all, const_cast<char *>(kJoinSubset), nullptr);
        if (part.table < 0) die("dbsubset of the join");
        n = f.count(part);
        state.PauseTiming();
        peak = std::max(peak, memory.mb());
        dbfree(part);
        state.ResumeTiming();
    }
    dbfree(all);
    dbfree(oa);
    state.counters["rows"] = static_cast<double>(n);
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_subset_of_joined_view)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same condition on the base table itself: the floor of the subset
// of the joined view.
void BM_subset_of_assoc(benchmark::State &state) {
    Fixture &f = fixture();
    long n = 0;
    for (auto _ : state) {
        // assoc and the joined view both have 1,000,000 rows with the same deltas, so both subsets
        // keep the same number of rows and the difference in time is the cost of going through the
        // view.
        Dbptr part = dbsubset(f.assoc, const_cast<char *>(kJoinSubset), nullptr);
        if (part.table < 0) die("dbsubset of assoc");
        n = f.count(part);
        state.PauseTiming();
        dbfree(part);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_subset_of_assoc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The part of the join that is building the two indexes it searches.
void BM_join_indexes_only(benchmark::State &state) {
    Fixture &f = fixture();
    Tbl *orid = list({"orid"}), *arid = list({"arid"});
    for (auto _ : state) {
        state.PauseTiming();
        // Both tables are flushed in each iteration, since an index still there would be returned
        // without being built.
        dbflush_indexes(f.assoc);
        dbflush_indexes(f.arrival);
        state.ResumeTiming();
        Dbindex *a = nullptr, *b = nullptr;
        // assoc by orid and arrival by arid, the same keys for which load_sqlite() makes its
        // indexes on these tables.
        if (dbget_index(f.assoc, orid, &a) < 0 || dbget_index(f.arrival, arid, &b) < 0) die("dbget_index");
    }
    freetbl(orid, nullptr);
    freetbl(arid, nullptr);
}
BENCHMARK(BM_join_indexes_only)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_dbsort_sta_time(benchmark::State &state) {
    Fixture &f = fixture();
    Tbl *keys = list({"sta", "time"});
    for (auto _ : state) {
        state.PauseTiming();
        // Leaves no index of arrival from an earlier iteration or benchmark that the sort could
        // profit from.
        dbflush_indexes(f.arrival);
        state.ResumeTiming();
        Dbptr v = dbsort(f.arrival, keys, 0, nullptr);
        // Flags of 0 ask for a plain sort that keeps rows with equal keys, so the count must equal
        // that of the table.
        if (v.table < 0 || f.count(v) != kArrivals) die("dbsort");
        state.PauseTiming();
        dbfree(v);
        state.ResumeTiming();
    }
    freetbl(keys, nullptr);
}
BENCHMARK(BM_dbsort_sta_time)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_dbgroup_sta_count(benchmark::State &state) {
    Fixture &f = fixture();
    Tbl *keys = list({"sta", "time"}), *by = list({"sta"});
    // dbgroup needs its input in the order of the grouping fields. Sorting by sta and time puts
    // each station's rows together; it is done once and not timed.
    Dbptr sorted = dbsort(f.arrival, keys, 0, nullptr);
    long groups = 0, total = 0;
    for (auto _ : state) {
        Dbptr g = dbgroup(sorted, by, nullptr, 0);
        if (g.table < 0) die("dbgroup");
        groups = f.count(g);
        total = 0;
        Dbptr r = g;
        // Visits each group to get its size, the work that count(*) asks of SQLite. The bundle
        // field is itself a Dbptr standing for a range of rows in the sorted view, from s up to
        // but not including e, so a range 5000 to 10020 counts 5,020 rows.
        for (r.record = 0; r.record < groups; r.record++) {
            Dbptr b{};
            dbgetv(r, nullptr, "bundle", &b, nullptr);
            long s = 0, e = 0;
            dbget_range(b, &s, &e);
            total += e - s;
        }
        state.PauseTiming();
        dbfree(g);
        state.ResumeTiming();
    }
    // The groups must number one per station and their sizes must add up to the whole table, so a
    // lost or doubled row shows.
    if (groups != kStations || total != kArrivals) die("dbgroup gave the wrong groups");
    dbfree(sorted);
    freetbl(keys, nullptr);
    freetbl(by, nullptr);
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_dbgroup_sta_count)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// 1,000 origins against 1,000 arrivals: every pair evaluated.
void BM_dbtheta_1000x1000(benchmark::State &state) {
    Fixture &f = fixture();
    // orid and arid both count from 1 without gaps, so each condition keeps exactly 1,000 rows and
    // the check below can be exact.
    Dbptr origins = dbsubset(f.origin, const_cast<char *>("orid <= 1000"), nullptr);
    Dbptr arrivals = dbsubset(f.arrival, const_cast<char *>("arid <= 1000"), nullptr);
    if (f.count(origins) != 1000 || f.count(arrivals) != 1000) die("theta operands");
    long n = 0;
    for (auto _ : state) {
        // The difference has no lower bound, so an arrival also pairs with each origin later than
        // itself. An arrival of origin 3 pairs with origins 3 to 1000, but not with origin 2,
        // which lies at least 6307.2 s before it.
        Dbptr v = dbtheta(origins, arrivals, const_cast<char *>("arrival.time - origin.time < 3600.0"), 0, nullptr);
        if (v.table < 0) die("dbtheta");
        n = f.count(v);
        state.PauseTiming();
        dbfree(v);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(n);
    // Each iteration evaluates 1,000 x 1,000 = 1e6 pairs. kIsRate divides the pairs by the elapsed
    // time and kInvert turns that into time per pair: 0.05 s an iteration gives 5e-8 s, or 50 ns.
    state.counters["ns_per_pair"] = benchmark::Counter(1e6 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dbfree(origins);
    dbfree(arrivals);
}
BENCHMARK(BM_dbtheta_1000x1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same expression evaluated once on a row of a two-table view.
void BM_one_evaluation(benchmark::State &state) {
    Fixture &f = fixture();
    Tbl *names = list({"origin", "arrival"});
    // A view over the two tables that starts without rows; the dbadd below gives it its only one.
    Dbptr pair = dbtbl2view(f.db, nullptr, names);
    freetbl(names, nullptr);
    // A row of a view is an array with one Dbptr per table, in the order of the names above. Each
    // points to a whole record, hence dbALL as the field.
    Dbptr row[2] = {f.origin, f.arrival};
    row[0].record = 5;
    row[1].record = 7;
    row[0].field = row[1].field = dbALL;
    dbadd(pair, reinterpret_cast<char *>(row));
    pair.record = 0;
    Expression *e = nullptr;
    // Compiled once, before the loop, so that only the evaluation is timed. dbBOOLEAN asks for a
    // truth value, which dbex_eval stores in the long.
    if (dbex_compile(pair, const_cast<char *>("arrival.time - origin.time < 3600.0"), &e, dbBOOLEAN) < 0) die("compile");
    for (auto _ : state) {
        long result = 0;
        benchmark::DoNotOptimize(dbex_eval(pair, e, 0, &result));
    }
    dbex_free(e);
    dbfree(pair);
}
// No iteration count is fixed here: one evaluation is so short that the framework has to choose
// how many make a measurable time.
BENCHMARK(BM_one_evaluation);

#ifndef LG_NO_SQLITE
void BM_sqlite_subset_full_scan(benchmark::State &state) {
    Fixture &f = fixture();
    // Built from kThreshold and kStation, which have to say the same as kSubset for the row
    // counters of the three subset benchmarks to agree. With neither column indexed, SQLite reads
    // the whole table.
    std::string q = "SELECT rowid FROM arrival WHERE time > " + std::to_string(kThreshold) + " AND sta = '" + kStation + "'";
    long n = 0;
    for (auto _ : state) n = f.rows(q.c_str());
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_sqlite_subset_full_scan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_sqlite_three_way_join(benchmark::State &state) {
    Fixture &f = fixture();
    long n = 0;
    for (auto _ : state)
        n = f.rows("SELECT origin.rowid, assoc.rowid, arrival.rowid FROM origin JOIN assoc ON assoc.orid = origin.orid "
                   "JOIN arrival ON arrival.arid = assoc.arid");
    if (n != kArrivals) die("sqlite join rows");
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_sqlite_three_way_join)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_sqlite_join_where_delta(benchmark::State &state) {
    Fixture &f = fixture();
    long n = 0;
    double peak = 0;
    // The pieces end in "WHERE assoc.delta < 30", the same condition that dbsubset gets.
    const std::string q = std::string("SELECT origin.rowid, assoc.rowid, arrival.rowid FROM origin JOIN assoc ON ") +
                          "assoc.orid = origin.orid JOIN arrival ON arrival.arid = assoc.arid WHERE assoc." +
                          kJoinSubset;
    for (auto _ : state) {
        state.PauseTiming();
        lgbench::PeakMemory memory;
        memory.start();
        state.ResumeTiming();
        n = f.rows(q.c_str());
        state.PauseTiming();
        peak = std::max(peak, memory.mb());
        state.ResumeTiming();
    }
    long want = 0;
    // Counts the expected rows straight from the generated deltas. The 30 repeats the limit in
    // kJoinSubset and has to change with it.
    for (double d : f.delta) want += d < 30;
    if (n != want) die("sqlite join where rows");
    state.counters["rows"] = static_cast<double>(n);
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_sqlite_join_where_delta)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_sqlite_order_by_sta_time(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state)
        if (f.rows("SELECT rowid FROM arrival ORDER BY sta, time") != kArrivals) die("sqlite order by");
}
BENCHMARK(BM_sqlite_order_by_sta_time)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_sqlite_group_by_sta(benchmark::State &state) {
    Fixture &f = fixture();
    long n = 0;
    // One row comes back per station, so the number of rows is the number of groups.
    for (auto _ : state) n = f.rows("SELECT sta, count(*) FROM arrival GROUP BY sta");
    if (n != kStations) die("sqlite group by");
}
BENCHMARK(BM_sqlite_group_by_sta)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

// The join and its subset on a database of the caller's, each timed and
// its peak of memory measured, three times.
int database_run(const char *path) {
    Dbptr db;
    if (dbopen(const_cast<char *>(path), const_cast<char *>("r"), &db) != 0) die("dbopen");
    auto table = [&](const char *name) { return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr); };
    Dbptr origin = table("origin"), assoc = table("assoc"), arrival = table("arrival");
    auto seconds = [](auto start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < 3; i++) {
        lgbench::PeakMemory memory;
        memory.start();
        auto start = std::chrono::steady_clock::now();
        Dbptr oa = dbjoin(origin, assoc, nullptr, nullptr, 0, nullptr, nullptr);
        Dbptr all = dbjoin(oa, arrival, nullptr, nullptr, 0, nullptr, nullptr);
        if (all.table < 0) die("dbjoin");
        // The time is taken before the memory is read, so the reading does not count towards the
        // join.
        const double join = seconds(start), join_mb = memory.mb();
        // Starts a new measurement with the joined view already resident, so the subset's figure
        // does not include the join's.
        memory.start();
        start = std::chrono::steady_clock::now();
        Dbptr part = dbsubset(all, const_cast<char *>(kJoinSubset), nullptr);
        if (part.table < 0) die("dbsubset");
        const double subset = seconds(start), subset_mb = memory.mb();
        long rows = 0, kept = 0;
        dbquery(all, dbRECORD_COUNT, &rows);
        dbquery(part, dbRECORD_COUNT, &kept);
        std::printf("join %ld rows %.3f s peak %+.1f MB; subset %ld rows %.3f s peak %+.1f MB; VmHWM %ld kB\n", rows,
                    join, join_mb, kept, subset, subset_mb, lgbench::status_kb("VmHWM:"));
        dbfree(part);
        dbfree(all);
        dbfree(oa);
    }
    dbclose(db);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--database") == 0 && i + 1 < argc) return database_run(argv[i + 1]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Takes the results as the benchmarks run and divides them afterwards. The pairs given to
    // print_ratios are found by benchmark name, so renaming a function means changing its name
    // there as well.
    lgbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The peak memory of each is its counter peak_MB, beside its time.
    reporter.print_ratios("ratios in this run", {
        {"join, then subset delta < 30 / SQLite's join with WHERE", "BM_join_then_subset",
         "BM_sqlite_join_where_delta"},
        {"subset of the joined view / the same subset of assoc", "BM_subset_of_joined_view", "BM_subset_of_assoc"},
        {"dbsubset of arrival / plain loop over its bytes", "BM_dbsubset", "BM_plain_loop_subset"},
        {"three-way join / SQLite's", "BM_dbjoin_origin_assoc_arrival", "BM_sqlite_three_way_join"},
    });
    benchmark::Shutdown();
    return 0;
}
