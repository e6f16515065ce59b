// Indexes and matching on a 1,000,000-record arrival table made by the
// project's generator, with SQLite beside us on the same two columns in the
// same program: building an index on (sta, time) against CREATE INDEX,
// one dbmatches call with a hook against a prepared SELECT, reading a
// saved index against building it, and on 200,000 day-long waveform
// segments an interval lookup of a point against a point lookup.  On the
// generator's 2,000,000 arrivals: the index on arid and the sort by sta
// and time, on all cores and with DBNOTHREADS, against CREATE INDEX and
// ORDER BY on the same columns imported into SQLite; the ratios are
// printed again at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "counting_malloc.h"
#include "generate.h"
#include "p_db.h"
#include "ratio_reporter.h"
#include "table_writer.h"

#ifndef LG_NO_SQLITE
#include <sqlite3.h>
#endif

namespace {

// The record count must be a multiple of ten, because kOrigins is a tenth of it and the fixture
// stops the program unless the generator made just this many arrivals.
constexpr long kRecords = 1000000;
constexpr long kOrigins = kRecords / 10;  // the generator makes ten arrivals per origin
constexpr int kStations = 200, kChannels = 3, kDays = 334;  // 200,400 segments
constexpr long kPoints = 10000;
constexpr double kStart = 1704067200.0;  // 2024-01-01

[[noreturn]] void die(const char *what) { lgbench::die("bench_keys", what); }

// The caller owns the table this returns: the benchmarks below release theirs with freetbl once
// their loops are done.
Tbl *pattern(std::initializer_list<const char *> texts) { return lgbench::text_list(texts); }

// Everything the 1,000,000-record and segment benchmarks share: two databases in one temporary
// directory, the arrivals' sta and time in memory, and the SQLite copy made from those arrays. It
// is built once and removed when the program ends, so a benchmark that changes it, by adding an
// index for example, has to undo that before it returns.
struct Fixture {
    std::string dir;
    Dbptr arrivals{};  // the generator's 1,000,000 arrivals
    Dbptr wfdisc{};    // 200,400 segments
    Dbptr points{};    // kPoints arrivals at mid-day of a segment
    // sta and time run parallel, indexed by record number. They fill the SQLite table and later
    // supply the keys of its SELECT, so that reading a key from our table is not part of SQLite's
    // time.
    std::vector<std::string> sta;
    std::vector<double> time;
#ifndef LG_NO_SQLITE
    sqlite3 *sql = nullptr;
#endif

    Fixture() {
        dir = lgbench::temp_dir("lgbenchkeys");
        lggen::Options options;
        options.origins = kOrigins;
        lggen::Counts counts;
        // 100,000 origins must give 1,000,000 arrivals. The later checks compare index sizes with
        // kRecords, so a different count has to stop the program here.
        if (lggen::generate((dir + "/big").c_str(), options, &counts) != 0 || counts.arrival != kRecords)
            die("the generator failed");
        arrivals = open("big", "arrival");
        make_segments();
        // This must come before load_sqlite, which inserts from the arrays filled here.
        load_values();
#ifndef LG_NO_SQLITE
        load_sqlite();
#endif
    }
    ~Fixture() {
#ifndef LG_NO_SQLITE
        sqlite3_close(sql);
#endif
        dbclose(arrivals);
        // points was looked up in the same open database as wfdisc, so this one close serves both.
        dbclose(wfdisc);
        std::error_code ec;
        // With the error code passed in, a directory that cannot be removed does not throw out of
        // the destructor, which would end the program.
        std::filesystem::remove_all(dir, ec);
    }
    Dbptr open(const char *name, const char *table) {
        Dbptr db;
        std::string path = dir + "/" + name;
        if (dbopen(path.data(), const_cast<char *>("r+"), &db) != 0) die("dbopen");
        return dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
    }
    // Day-long segments of 200 stations x 3 channels, none overlapping,
    // and points inside them.
    void make_segments() {
        // The database is started by a one-line file that names the schema; the tables are then
        // written through the opened pointer.
        const std::string path = dir + "/waves";
        FILE *f = std::fopen(path.c_str(), "w");
        std::fputs("css3.0\n", f);
        std::fclose(f);
        Dbptr db;
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) die("dbopen waves");
        const char *chans[kChannels] = {"BHZ", "BHN", "BHE"};
        {
            // The block ends this writer's life before the next one opens on the same database.
            // finish() is checked inside it, so a failed write stops the program before anything
            // is measured.
            lggen::Table_writer w(db, "wfdisc", lggen::Write_mode::bulk, {"sta", "chan", "time", "endtime", "wfid"});
            long wfid = 0;
            for (int s = 0; s < kStations; s++) {
                char sta[8];
                std::snprintf(sta, sizeof sta, "S%03d", s);
                for (int c = 0; c < kChannels; c++)
                    for (int d = 0; d < kDays; d++) {
                        // A segment ends 0.025 s before the next one of its station and channel
                        // starts. Day 1 runs from 1704153600.0 to 1704239999.975 and day 2 starts
                        // at 1704240000.0, so no time falls in two segments of one station and
                        // channel.
                        const double t = kStart + d * 86400.0;
                        w.add({sta, chans[c], t, t + 86400.0 - 0.025, ++wfid});
                    }
            }
            if (w.finish() != 0) die("writing wfdisc");
        }
        {
            lggen::Table_writer w(db, "arrival", lggen::Write_mode::bulk, {"sta", "chan", "time", "arid"});
            for (long i = 0; i < kPoints; i++) {
                char sta[8];
                // The multipliers scatter the points over stations and days without a random
                // generator, so every run has the same points. For i = 1, 7919 % 200 gives S119,
                // 104729 % 334 gives day 187, and the channel is BHN.
                std::snprintf(sta, sizeof sta, "S%03ld", (i * 7919) % kStations);
                // Half a day and half a second past the segment's start keeps the point well away
                // from both ends. With station, channel and day all within the ranges used for the
                // segments, each point lies in exactly one of them.
                const double t = kStart + static_cast<double>((i * 104729) % kDays) * 86400.0 + 43200.5;
                w.add({sta, chans[i % kChannels], t, i + 1});
            }
            if (w.finish() != 0) die("writing points");
        }
        wfdisc = dblookup(db, nullptr, const_cast<char *>("wfdisc"), nullptr, nullptr);
        points = dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
    }
    void load_values() {
        sta.resize(kRecords);
        time.resize(kRecords);
        Dbptr r = arrivals;
        // The record number of the database pointer is itself the loop counter, and it also picks
        // the array slot.
        for (r.record = 0; r.record < kRecords; r.record++) {
            char s[8];
            if (dbgetv(r, nullptr, "sta", s, "time", &time[static_cast<size_t>(r.record)], nullptr) != 0)
                die("dbgetv");
            sta[static_cast<size_t>(r.record)] = s;
        }
    }
#ifndef LG_NO_SQLITE
    void load_sqlite() {
        if (sqlite3_open(":memory:", &sql) != SQLITE_OK) die("sqlite3_open");
        // One transaction holds all the inserts; without BEGIN, SQLite would commit each row by
        // itself and loading would take far longer.
        sqlite3_exec(sql, "CREATE TABLE arrival(sta TEXT, time REAL); BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO arrival VALUES (?, ?)", -1, &insert, nullptr);
        for (long i = 0; i < kRecords; i++) {
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. That holds
            // because the strings belong to the fixture and the array is not resized after
            // load_values.
            sqlite3_bind_text(insert, 1, sta[static_cast<size_t>(i)].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 2, time[static_cast<size_t>(i)]);
            if (sqlite3_step(insert) != SQLITE_DONE) die("insert");
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(sql, "COMMIT;", nullptr, nullptr, nullptr);
    }
#endif
};

Fixture &fixture() {
    // Built on the first call, which the benchmarks make before their timed loops, so the
    // generation and loading are not measured.
    static Fixture f;
    return f;
}

void BM_build_index_sta_time(benchmark::State &state) {
    Fixture &f = fixture();
    Tbl *p = pattern({"sta", "time"});
    for (auto _ : state) {
        Dbindex *index = dbcreate_index(f.arrivals, p, const_cast<char *>("#0#1"));
        // The index must have one entry for each record; a build that stopped short would
        // otherwise pass for a fast one.
        if (!index || maxtbl(index->index) != kRecords) die("dbcreate_index");
        // Only the build is timed. Freeing the index here also makes the next pass start from
        // nothing.
        state.PauseTiming();
        dbfree_index(index);
        state.ResumeTiming();
    }
    freetbl(p, nullptr);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
// The number of passes is fixed, because the library would otherwise choose it from the running
// time.
BENCHMARK(BM_build_index_sta_time)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifndef LG_NO_SQLITE
void BM_sqlite_create_index_sta_time(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        // The index is dropped while the clock is stopped, since the next pass creates one of the
        // same name and would fail if it were still there.
        if (sqlite3_exec(f.sql, "CREATE INDEX arrival_sta_time ON arrival(sta, time)", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            die("CREATE INDEX");
        state.PauseTiming();
        sqlite3_exec(f.sql, "DROP INDEX arrival_sta_time", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_sqlite_create_index_sta_time)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

void BM_read_saved_index_sta_time(benchmark::State &state) {
    Fixture &f = fixture();
    Tbl *p = pattern({"sta", "time"});
    Dbindex *index = nullptr;
    // The index is obtained and saved once before the loop, so the passes time only the reading of
    // the file.
    if (dbget_index(f.arrivals, p, &index) < 0 || dbsave_index(f.arrivals, index) != 0) die("saving");
    char *path = nullptr;
    dbquery(f.arrivals, dbTABLE_FILENAME, &path);
    // The saved index lies beside the table: its file name is the table's own with the index's
    // name added.
    std::string file = std::string(path) + index->name;
    Table *table = nullptr;
    dbresolve(f.arrivals, nullptr, nullptr, &table, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        Dbindex *read = dbread_index(f.arrivals, table, file.data());
        if (!read || maxtbl(read->index) != kRecords) die("dbread_index");
    }
    dbflush_indexes(f.arrivals);  // removes the file too
    freetbl(p, nullptr);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_read_saved_index_sta_time)->Unit(benchmark::kMillisecond)->Iterations(5);

// Key records taken `stride` apart: 7919 reads them scattered over the
// table file (each call pays for a record that is in no cache), 1 in order,
// as a join reads its first table.
void matches_sta_time(benchmark::State &state, long stride) {
    Fixture &f = fixture();
    Tbl *p = pattern({"sta", "time"});
    Hook *hook = nullptr;
    Tbl *list = nullptr;
    Dbptr key = f.arrivals;
    key.record = 0;
    // This call is outside the timed loop and before the allocation count is taken, so neither
    // includes building the index. The hook it fills is handed to every later call.
    dbmatches(key, f.arrivals, &p, &p, &hook, &list);  // builds the index
    freetbl(list, nullptr);
    long i = 0, found = 0;
    const long before = lgbench::allocations();
    for (auto _ : state) {
        key.record = i;
        // 7919 shares no factor with 1,000,000, so the walk reaches every record before it repeats
        // one: 0, 7919, 15838 and so on to 997794, after which it wraps to 5713.
        i = (i + stride) % kRecords;
        // Keys and searched table are the same here, so a record is among its own matches;
        // found_per_call above 1 shows arrivals that share sta and time.
        found += dbmatches(key, f.arrivals, &p, &p, &hook, &list);
        freetbl(list, nullptr);
    }
    state.counters["allocations_per_call"] =
        static_cast<double>(lgbench::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["found_per_call"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    free_hook(&hook);
    // The index is dropped so that the next benchmark on this table does not start with one left
    // over from here.
    dbflush_indexes(f.arrivals);
    freetbl(p, nullptr);
}

void BM_dbmatches_sta_time_with_hook(benchmark::State &state) { matches_sta_time(state, 7919); }
BENCHMARK(BM_dbmatches_sta_time_with_hook);

void BM_dbmatches_sta_time_keys_in_record_order(benchmark::State &state) { matches_sta_time(state, 1); }
BENCHMARK(BM_dbmatches_sta_time_keys_in_record_order);

#ifndef LG_NO_SQLITE
void sqlite_select(benchmark::State &state, long stride) {
    Fixture &f = fixture();
    // The index is made before the clock starts, as ours is; without it each SELECT would scan the
    // whole table.
    sqlite3_exec(f.sql, "CREATE INDEX arrival_sta_time ON arrival(sta, time)", nullptr, nullptr, nullptr);
    sqlite3_stmt *select = nullptr;
    // Both compared columns and the rowid are held in the index, so SQLite can answer from it
    // without reading the table's rows.
    sqlite3_prepare_v2(f.sql, "SELECT rowid FROM arrival WHERE sta=? AND time=?", -1, &select, nullptr);
    long i = 0, found = 0;
    for (auto _ : state) {
        const size_t r = static_cast<size_t>(i);
        // The same stride and wrap as in matches_sta_time, so both sides look up the same keys in
        // the same order.
        i = (i + stride) % kRecords;
        sqlite3_bind_text(select, 1, f.sta[r].c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(select, 2, f.time[r]);
        while (sqlite3_step(select) == SQLITE_ROW) found++;
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    // Dropped again because the other benchmarks create an index of this name themselves.
    sqlite3_exec(f.sql, "DROP INDEX arrival_sta_time", nullptr, nullptr, nullptr);
    state.counters["found_per_call"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_sqlite_select_sta_time(benchmark::State &state) { sqlite_select(state, 7919); }
BENCHMARK(BM_sqlite_select_sta_time);

void BM_sqlite_select_sta_time_keys_in_record_order(benchmark::State &state) { sqlite_select(state, 1); }
BENCHMARK(BM_sqlite_select_sta_time_keys_in_record_order);
#endif

void BM_build_index_segments(benchmark::State &state) {
    Fixture &f = fixture();
    // The third key is an interval made of two fields, the segment's start and its end, where the
    // point lookup has a single time.
    Tbl *p = pattern({"sta", "chan", "time::endtime"});
    const long n = kStations * kChannels * kDays;
    for (auto _ : state) {
        Dbindex *index = dbcreate_index(f.wfdisc, p, const_cast<char *>("#0#1#2:6"));
        if (!index || maxtbl(index->index) != n) die("dbcreate_index segments");
        state.PauseTiming();
        dbfree_index(index);
        state.ResumeTiming();
    }
    freetbl(p, nullptr);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_build_index_segments)->Unit(benchmark::kMillisecond)->Iterations(3);

// One lookup per call through a hook: key records of `keys` on kpattern
// against the segments' index on tpattern.
void lookups(benchmark::State &state, Dbptr keys, long nkeys, std::initializer_list<const char *> k,
             std::initializer_list<const char *> t) {
    Fixture &f = fixture();
    Tbl *kp = pattern(k), *tp = pattern(t);
    Hook *hook = nullptr;
    Tbl *list = nullptr;
    Dbptr key = keys;
    key.record = 0;
    // Untimed first call, as in matches_sta_time: the index and the hook exist before the loop and
    // before allocations are counted.
    dbmatches(key, f.wfdisc, &kp, &tp, &hook, &list);
    freetbl(list, nullptr);
    long i = 0, found = 0;
    const long before = lgbench::allocations();
    for (auto _ : state) {
        key.record = i;
        // 7919 has no common factor with either number of keys, 10,000 or 200,400, so all keys are
        // used before one comes again. With 10,000 the walk starts 0, 7919, 5838.
        i = (i + 7919) % nkeys;
        found += dbmatches(key, f.wfdisc, &kp, &tp, &hook, &list);
        freetbl(list, nullptr);
    }
    state.counters["allocations_per_call"] =
        static_cast<double>(lgbench::allocations() - before) / static_cast<double>(state.iterations());
    state.counters["found_per_call"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    free_hook(&hook);
    // Both callers search wfdisc but with different patterns, so each one's index is removed
    // before the other runs.
    dbflush_indexes(f.wfdisc);
    freetbl(kp, nullptr);
    freetbl(tp, nullptr);
}

// A point (an arrival's time) against the segments that hold it.
void BM_dbmatches_point_in_segments(benchmark::State &state) {
    // Each point was placed inside one segment, so about one match per call is expected here, as
    // in the equal-key lookup it is compared with.
    lookups(state, fixture().points, kPoints, {"sta", "chan", "time"}, {"sta", "chan", "time::endtime"});
}
BENCHMARK(BM_dbmatches_point_in_segments);

// The same index size and depth, keys equal: a segment's start against
// the index on starts.
void BM_dbmatches_point_equal(benchmark::State &state) {
    // Station, channel and start together are different for every segment, so a key taken from
    // wfdisc finds only its own record.
    lookups(state, fixture().wfdisc, kStations * kChannels * kDays, {"sta", "chan", "time"}, {"sta", "chan", "time"});
}
BENCHMARK(BM_dbmatches_point_equal);

// The generator's 2,000,000 arrivals (200,000 origins), made on first use,
// with their arid, sta and time imported into SQLite.
constexpr long kLarge = 2000000;
struct Large {
    std::string dir;
    Dbptr arrival{};
#ifndef LG_NO_SQLITE
    sqlite3 *sql = nullptr;
#endif
    Large() {
        dir = lgbench::temp_dir("lgbenchkeys2m");
        lggen::Options options;
        options.origins = kLarge / 10;
        lggen::Counts counts;
        if (lggen::generate((dir + "/big").c_str(), options, &counts) != 0 || counts.arrival != kLarge)
            die("the generator failed");
        Dbptr db;
        std::string path = dir + "/big";
        if (dbopen(path.data(), const_cast<char *>("r"), &db) != 0) die("dbopen");
        arrival = dblookup(db, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
#ifndef LG_NO_SQLITE
        if (sqlite3_open(":memory:", &sql) != SQLITE_OK) die("sqlite3_open");
        sqlite3_exec(sql, "CREATE TABLE arrival(arid INTEGER, sta TEXT, time REAL); BEGIN;", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO arrival VALUES (?, ?, ?)", -1, &insert, nullptr);
        Dbptr r = arrival;
        // The rows go straight from our table into SQLite, with no arrays in between: unlike
        // Fixture, nothing here needs the values again after loading.
        for (r.record = 0; r.record < kLarge; r.record++) {
            long arid = 0;
            char sta[8];
            double time = 0;
            if (dbgetv(r, nullptr, "arid", &arid, "sta", sta, "time", &time, nullptr) != 0) die("dbgetv");
            // The positions follow the column order of the CREATE TABLE above: arid, sta, time.
            sqlite3_bind_int64(insert, 1, arid);
            // SQLITE_TRANSIENT makes SQLite take its own copy, because sta is a local buffer that
            // ends with each pass of the loop.
            sqlite3_bind_text(insert, 2, sta, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, time);
            if (sqlite3_step(insert) != SQLITE_DONE) die("insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(sql, "COMMIT;", nullptr, nullptr, nullptr);
#endif
    }
    ~Large() {
#ifndef LG_NO_SQLITE
        sqlite3_close(sql);
#endif
        dbclose(arrival);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Large &large() {
    // Separate from fixture() so that a run filtered to the smaller benchmarks does not pay for
    // generating and importing 2,000,000 arrivals.
    static Large l;
    return l;
}

// DBNOTHREADS set while it lives, when asked.
struct OneThread {
    // With false it neither sets nor clears the variable, so a DBNOTHREADS already in the
    // environment stays in force for the runs meant for all cores.
    explicit OneThread(bool set) : set_(set) {
        if (set_) setenv("DBNOTHREADS", "1", 1);
    }
    ~OneThread() {
        if (set_) unsetenv("DBNOTHREADS");
    }
    bool set_;
};

void index_arid(benchmark::State &state, bool one_thread) {
    Large &l = large();
    Tbl *p = pattern({"arid"});
    // Named, so that it lives until the function returns and covers every pass; an unnamed
    // temporary would be gone before the loop.
    OneThread threads(one_thread);
    for (auto _ : state) {
        Dbindex *index = dbcreate_index(l.arrival, p, const_cast<char *>("#arid"));
        if (!index || maxtbl(index->index) != kLarge) die("dbcreate_index arid");
        state.PauseTiming();
        dbfree_index(index);
        state.ResumeTiming();
    }
    freetbl(p, nullptr);
    state.SetItemsProcessed(state.iterations() * kLarge);
}
void BM_index_arid_2M(benchmark::State &state) { index_arid(state, false); }
// Wall-clock time is used because the CPU time of the main thread would leave out the work done on
// other threads.
BENCHMARK(BM_index_arid_2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_index_arid_2M_one_thread(benchmark::State &state) { index_arid(state, true); }
BENCHMARK(BM_index_arid_2M_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void sort_sta_time(benchmark::State &state, bool one_thread) {
    Large &l = large();
    Tbl *p = pattern({"sta", "time"});
    OneThread threads(one_thread);
    for (auto _ : state) {
        Dbptr view = dbsort(l.arrival, p, 0, nullptr);
        long n = 0;
        // A negative table marks a failed sort, and the count confirms that the view holds every
        // arrival.
        if (view.table < 0 || dbquery(view, dbRECORD_COUNT, &n) < 0 || n != kLarge) die("dbsort sta time");
        state.PauseTiming();
        dbfree(view);
        // Indexes on the table are dropped along with the view, while the clock is stopped, so no
        // pass can profit from what an earlier one left behind.
        dbflush_indexes(l.arrival);
        state.ResumeTiming();
    }
    freetbl(p, nullptr);
    state.SetItemsProcessed(state.iterations() * kLarge);
}
void BM_sort_sta_time_2M(benchmark::State &state) { sort_sta_time(state, false); }
BENCHMARK(BM_sort_sta_time_2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_sort_sta_time_2M_one_thread(benchmark::State &state) { sort_sta_time(state, true); }
BENCHMARK(BM_sort_sta_time_2M_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#ifndef LG_NO_SQLITE
void BM_sqlite_create_index_arid_2M(benchmark::State &state) {
    Large &l = large();
    for (auto _ : state) {
        if (sqlite3_exec(l.sql, "CREATE INDEX arrival_arid ON arrival(arid)", nullptr, nullptr, nullptr) != SQLITE_OK)
            die("CREATE INDEX arid");
        state.PauseTiming();
        sqlite3_exec(l.sql, "DROP INDEX arrival_arid", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLarge);
}
BENCHMARK(BM_sqlite_create_index_arid_2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every row id in the order, as the sorted view holds every record.
void BM_sqlite_order_by_sta_time_2M(benchmark::State &state) {
    Large &l = large();
    sqlite3_stmt *select = nullptr;
    // This table has no index on sta and time, so SQLite has to sort the rows each time the
    // statement runs.
    sqlite3_prepare_v2(l.sql, "SELECT rowid FROM arrival ORDER BY sta, time", -1, &select, nullptr);
    for (auto _ : state) {
        long rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) rows++;
        // The reset makes the next pass run the query, and with it the sort, from the beginning.
        sqlite3_reset(select);
        // The stepping loop ends on an error as well as on the last row, so the row count is what
        // tells the two apart.
        if (rows != kLarge) die("ORDER BY sta, time");
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kLarge);
}
BENCHMARK(BM_sqlite_order_by_sta_time_2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    lgbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after the run, when the reporter has been given the results. Each row holds a label
    // and two benchmark names, the first divided by the second, so a figure below 1 means the
    // first took less time: 300 ms against 600 ms is 0.5.
    reporter.print_ratios("ratios in this run", {
        {"index on arid, 2M: all cores / SQLite CREATE INDEX", "BM_index_arid_2M", "BM_sqlite_create_index_arid_2M"},
        {"index on arid, 2M: DBNOTHREADS / SQLite CREATE INDEX", "BM_index_arid_2M_one_thread",
         "BM_sqlite_create_index_arid_2M"},
        {"index on arid, 2M: DBNOTHREADS / all cores", "BM_index_arid_2M_one_thread", "BM_index_arid_2M"},
        {"sort by sta time, 2M: all cores / SQLite ORDER BY", "BM_sort_sta_time_2M", "BM_sqlite_order_by_sta_time_2M"},
        {"sort by sta time, 2M: DBNOTHREADS / SQLite ORDER BY", "BM_sort_sta_time_2M_one_thread",
         "BM_sqlite_order_by_sta_time_2M"},
        {"sort by sta time, 2M: DBNOTHREADS / all cores", "BM_sort_sta_time_2M_one_thread", "BM_sort_sta_time_2M"},
        {"index on sta time, 1M: ours / SQLite CREATE INDEX", "BM_build_index_sta_time",
         "BM_sqlite_create_index_sta_time"},
    });
    benchmark::Shutdown();
    return 0;
}
