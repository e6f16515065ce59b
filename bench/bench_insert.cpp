// Checked insertion and ids with local locking: dbaddv of a new site record
// into a 100,000-record table (the key check, the append and its fsync),
// the check alone (a record that repeats one already stored), and dbnextid
// from the lastid table and from the id server; beside them SQLite
// inserting into a table with a unique index, one autocommitted transaction
// per row with journal_mode=DELETE and synchronous=FULL.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"
#include "lg/db.h"
#include "table_writer.h"

#ifndef LG_NO_SQLITE
#include <sqlite3.h>
#endif

namespace {

// Measures adding a keyed row to a site table, finding that a key is already there, and drawing
// new ids, with SQLite doing a comparable insert. The benchmarks share one fixture, built on first
// use, that holds the database, the SQLite file and the id server's process, so its row counters
// carry on from one benchmark to the next. Keys on both sides come from the same formulas in the
// row number, which lets the repeat check predict the record it should find. A failed measured
// call stops the program instead of yielding a time.
constexpr long kSites = 100000;

[[noreturn]] void die(const char *what) { lgbench::die("bench_insert", what); }

// Zero-padded to six digits, so station(42) is "000042"; distinct row numbers give distinct names.
std::string station(long i) {
    char sta[16];
    std::snprintf(sta, sizeof sta, "%06ld", i);
    return sta;
}

struct Fixture {
    std::string dir;
    Dbptr db{};
    Dbptr site{};
    // First number not yet loaded. It only grows, so a rerun of the insert benchmark still offers
    // new keys.
    long next_station = kSites;
    // Positive once a server has been forked; the destructor and with_server both test it.
    pid_t server = -1;
    Dbptr served{};
#ifndef LG_NO_SQLITE
    sqlite3 *sql = nullptr;
    sqlite3_stmt *insert = nullptr;
    long next_row = kSites;
#endif

    Fixture() {
        dir = lgbench::temp_dir("lgbenchinsert");
        // The stream is a temporary, closed at the end of this statement, so the descriptor is on
        // disk before dbopen reads it.
        std::ofstream(dir + "/db") << "#\nschema css3.0\ndblocks local\n";
        std::string path = dir + "/db";
        if (dbopen(path.data(), const_cast<char *>("r+"), &db) != 0) die("dbopen");
        {
            lggen::Table_writer w(db, "site", lggen::Write_mode::bulk, {"sta", "ondate", "lat", "lon", "elev"});
            // Row 301, for example, gets station 000301, ondate 2000002 and latitude 0.301.
            for (long i = 0; i < kSites; i++)
                w.add({station(i), 2000001L + i % 300, 0.001 * static_cast<double>(i % 90000), 10.0, 0.5});
            if (w.finish() != 0) die("writing site");
        }
        site = dblookup(db, nullptr, const_cast<char *>("site"), nullptr, nullptr);
        // The index is built by the first check; build it before timing.
        dbaddv(site, nullptr, "sta", station(0).c_str(), "ondate", 2000001L, nullptr);
        // The call above repeats the key of row 0, so anything it logged is dropped here.
        elog_clear_register(0);
#ifndef LG_NO_SQLITE
        load_sqlite();
#endif
    }
    ~Fixture() {
        // The server is stopped and reaped before the directory holding its files is removed.
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
#ifndef LG_NO_SQLITE
        // The statement goes first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(insert);
        sqlite3_close(sql);
#endif
        dbclose(db);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Dbptr with_server() {
        if (server > 0) return served;
        const std::string ready = dir + "/ready";
        server = fork();
        if (server == 0) {
            const std::string path = dir + "/db", counters = dir + "/counters";
            // Port 0 leaves the choice of port open, so the real address has to be read back from
            // the ready file.
            execl(LG_BENCH_LGIDD, "lgidd", "-l", "127.0.0.1:0", "-c", counters.c_str(), "-r", ready.c_str(),
                  path.c_str(), static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit skips static destructors, which in this forked
            // copy could delete the parent's directory.
            _exit(127);
        }
        std::string address;
        // Polls every 5 ms for about 10 s at most, reopening the file each time because it may not
        // exist yet.
        for (int i = 0; i < 2000 && address.empty(); i++) {
            std::ifstream in(ready);
            in >> address;
            if (address.empty()) usleep(5000);
        }
        if (address.empty()) die("the id server did not start");
        // A second descriptor names the server, so ids drawn through db stay on the local path.
        std::ofstream(dir + "/served") << "#\nschema css3.0\ndblocks local\ndbidserver " << address << "\n";
        std::string path = dir + "/served";
        if (dbopen(path.data(), const_cast<char *>("r+"), &served) != 0) die("dbopen served");
        return served;
    }
#ifndef LG_NO_SQLITE
    void load_sqlite() {
        const std::string path = dir + "/site.sqlite";
        if (sqlite3_open(path.c_str(), &sql) != SQLITE_OK) die("sqlite3_open");
        sqlite3_exec(sql,
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                     "CREATE TABLE site(sta TEXT, ondate INTEGER, lat REAL, lon REAL, elev REAL);"
                     "CREATE UNIQUE INDEX site_key ON site(sta, ondate); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(sql, "INSERT INTO site VALUES (?, ?, ?, 10.0, 0.5)", -1, &insert, nullptr);
        // The BEGIN above makes the whole load one transaction; after COMMIT every insert_row
        // commits by itself.
        for (long i = 0; i < kSites; i++) insert_row(i);
        sqlite3_exec(sql, "COMMIT;", nullptr, nullptr, nullptr);
    }
    void insert_row(long i) {
        const std::string sta = station(i);
        // SQLite copies the text, since the binding outlives this local string.
        sqlite3_bind_text(insert, 1, sta.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, 2000001L + i % 300);
        sqlite3_bind_double(insert, 3, 0.001 * static_cast<double>(i % 90000));
        if (sqlite3_step(insert) != SQLITE_DONE) die("sqlite insert");
        sqlite3_reset(insert);
    }
#endif
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

void BM_dbaddv_new_site_checked(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        const long i = f.next_station++;
        const long r = dbaddv(f.site, nullptr, "sta", station(i).c_str(), "ondate", 2000001L + i % 300, "lat",
                              0.001 * static_cast<double>(i % 90000), "lon", 10.0, "elev", 0.5, nullptr);
        if (r < 0) die("dbaddv");
    }
}
// The count is fixed because every iteration enlarges the table being measured.
BENCHMARK(BM_dbaddv_new_site_checked)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_dbaddv_repeated_site_check_only(benchmark::State &state) {
    Fixture &f = fixture();
    long i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100,000, so all stations come up before one repeats; step 13
        // gives 102,947, hence station 2947.
        const long k = (i++ * 7919) % kSites;
        const long r = dbaddv(f.site, nullptr, "sta", station(k).c_str(), "ondate", 2000001L + k % 300, nullptr);
        // A repeated key yields the number of the stored record, which equals k because the sites
        // were written in row order.
        if (r != k) die("a repeat was not found");
    }
}
BENCHMARK(BM_dbaddv_repeated_site_check_only)->Unit(benchmark::kMicrosecond);

void BM_dbnextid_local(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state)
        if (dbnextid(f.db, const_cast<char *>("orid")) < 0) die("dbnextid");
}
BENCHMARK(BM_dbnextid_local)->Unit(benchmark::kMicrosecond);

void BM_dbnextid_server(benchmark::State &state) {
    Fixture &f = fixture();
    // Starting the server and opening its database happen before the loop and are not timed.
    Dbptr served = f.with_server();
    for (auto _ : state)
        if (dbnextid(served, const_cast<char *>("arid")) < 0) die("dbnextid through the server");
}
BENCHMARK(BM_dbnextid_server)->Unit(benchmark::kMicrosecond)->Iterations(2000);

#ifndef LG_NO_SQLITE
void BM_sqlite_insert_unique_per_row_commit(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) f.insert_row(f.next_row++);
}
BENCHMARK(BM_sqlite_insert_unique_per_row_commit)->Unit(benchmark::kMicrosecond)->Iterations(2000);
#endif

}  // namespace

BENCHMARK_MAIN();
