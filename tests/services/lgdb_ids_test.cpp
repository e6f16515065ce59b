// The lgdb subcommands that write: nextid, add, remark and fixids, run as
// programs on a database made by the test.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "services_fixture.h"

namespace servicestest {
namespace {

TEST_F(ServicesTest, LgdbNextidAddAndRemark) {
    Dbptr db = open_db();
    add_origins(db, {120});
    dbclose(db);
    const std::string d = path();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        const char *err;  // a part of standard error
    };
    // The cases run in order on one database and build on each other. The first add makes assoc
    // record 0. The later ones with the same arid and orid meet it: with nothing different they
    // print 0 again, with another phase or sta they fail. Status 2 goes with a usage message,
    // status 1 with a request that was understood but refused.
    const Case cases[] = {
        {{"nextid", d, "orid"}, 0, "121\n", ""},
        {{"nextid", d, "orid"}, 0, "122\n", ""},
        {{"nextid", d, "sta"}, 1, "", "no table of database"},
        {{"nextid", d}, 2, "", "usage: lgdb nextid DATABASE NAME"},
        {{"add", d + ".assoc", "arid=1", "orid=2", "sta=AAK"}, 0, "0\n", ""},
        {{"add", d + ".assoc", "arid=1", "orid=2", "sta=AAK", "phase=P"}, 1, "",
         "matched the primary key of record #0, but field 'phase' is different."},
        {{"add", d + ".assoc", "arid=1", "orid=2"}, 0, "0\n", ""},
        {{"add", d + ".assoc", "arid=1", "orid=2", "sta=BBB"}, 1, "",
         "The new record matched the primary key of record #0, but field 'sta' is different."},
        {{"add", d + ".assoc", "sta=BBB"}, 1, "", "Can't add record with null primary key to assoc"},
        {{"add", d + ".assoc", "arid=x"}, 1, "", "'x' is no value for field arid"},
        {{"add", d + ".assoc", "nosuch=1"}, 1, "", "no field nosuch"},
        {{"add", d + ".assoc", "arid"}, 2, "", "usage: lgdb add"},
        {{"add", d + ".origin", "lat=1", "lon=2", "depth=3", "time=2024-01-01 00:00:00"}, 0, "1\n", ""},
        {{"remark", d + ".origin", "1", "a remark\nof two lines"}, 0, "", ""},
        {{"remark", d + ".origin", "1"}, 0, "a remark\nof two lines\n", ""},
        {{"remark", d + ".origin", "0"}, 0, "", ""},
        {{"remark", d + ".origin", "9"}, 1, "", "has no record 9"},
    };
    for (const Case &c : cases) {
        // A case may have only two arguments, so the third is looked at only when it is there.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        const Ran run = lgdb(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Standard output must match as a whole, while for standard error a part is enough; an
        // empty err matches anything.
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // The origin added from the shell got the next orid.
    db = open_db();
    Dbptr origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    // Record 0 is the origin with orid 120 made at the start, so the one added from the shell is
    // record 1.
    origin.record = 1;
    long orid = 0;
    ASSERT_EQ(dbgetv(origin, nullptr, "orid", &orid, nullptr), 0);
    // The command was given no orid. The two nextid runs took 121 and 122, and the commands in
    // between drew none.
    EXPECT_EQ(orid, 123);
}

long field_of(Dbptr db, const char *table, long record, const char *field) {
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
    t.record = record;
    // Stays as it is if nothing is read, and no case expects -99, so a failed read shows up as a
    // wrong value.
    long v = -99;
    dbgetv(t, nullptr, field, &v, nullptr);
    return v;
}

TEST_F(ServicesTest, FixidsRenumbersEveryFieldOfTheNameAndTheCounter) {
    Dbptr db = open_db();
    // Deliberately out of order: new numbers follow the size of the old ones, not the record
    // order. 7 becomes 1, 40 becomes 2 and 300 becomes 3, so records 0, 1 and 2 end with 2, 1 and
    // 3.
    add_origins(db, {40, 7, 300});
    ASSERT_GE(dbaddv(db, const_cast<char *>("assoc"), "arid", 1L, "orid", 300L, nullptr), 0);
    ASSERT_GE(dbaddv(db, const_cast<char *>("assoc"), "arid", 2L, "orid", 7L, nullptr), 0);
    // An orid no origin holds is kept apart from the new numbers.
    ASSERT_GE(dbaddv(db, const_cast<char *>("assoc"), "arid", 3L, "orid", 2L, nullptr), 0);
    // The field holds an orid under another name. It is not named to fixids in this test, so it
    // has to stay 40.
    ASSERT_GE(dbaddv(db, const_cast<char *>("event"), "evid", 1L, "prefor", 40L, nullptr), 0);
    add_lastid(db, "orid", 300);
    dbclose(db);

    const Ran run = lgdb({"fixids", path(), "orid"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("1 orid values are not in table origin"), std::string::npos) << run.err;
    db = open_db();
    struct Case {
        const char *table;
        long record;
        const char *field;
        long value;
    };
    // The last assoc row had orid 2, which no origin held. Since 2 is now the number of the origin
    // that was 40, leaving it would tie the row to that origin, so it gets 4, the first number
    // after those of the origins.
    const Case cases[] = {
        {"origin", 0, "orid", 2}, {"origin", 1, "orid", 1}, {"origin", 2, "orid", 3},
        {"assoc", 0, "orid", 3},  {"assoc", 1, "orid", 1},  {"assoc", 2, "orid", 4},
        {"assoc", 0, "arid", 1},  // other ids untouched
        {"event", 0, "prefor", 40},  // another name's field, though it holds orids
    };
    for (const Case &c : cases)
        EXPECT_EQ(field_of(db, c.table, c.record, c.field), c.value) << c.table << " " << c.record << " " << c.field;
    // The counter comes down from 300 to 4, the largest number in use including the stray one, so
    // the next id is 5.
    EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), 5);
    dbclose(db);
    // No temporary file is left behind.
    EXPECT_NE(access((path() + ".origin.fixids").c_str(), F_OK), 0);
}

// fixids takes the locks of the tables it changes and waits for them: a
// table locked by another process stays as it is until that process lets
// go, and is renumbered then.
TEST_F(ServicesTest, FixidsWaitsForALockedTableAndRefusesAnIdServer) {
    Dbptr db = open_db();
    add_origins(db, {40});
    dbclose(db);
    const std::string origin = path() + ".origin";
    const std::string before = lgtest::read_file(origin);
    {
        // The child sends a byte through the pipe once it holds the lock. Without it fixids could
        // run first and the test would not show any waiting.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // Opened for writing because lockf demands it. The child inherits the descriptor, but the
        // lock belongs to the process that takes it, so it goes when the child ends, whatever the
        // parent still has open.
        const int fd = open(origin.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const pid_t holder = lgtest::start_child([&] {
            // A length of 0 locks from the start of the file to its end, however far it grows.
            // Status 1 means the lock or the pipe failed, 2 below that the table changed too
            // early.
            if (lockf(fd, F_LOCK, 0) != 0 || write(ready[1], "x", 1) != 1) return 1;
            // Half a second for fixids to start and run into the lock. The file is read only once,
            // as the last step, because closing any descriptor of it gives up the process's lock.
            usleep(500000);
            // Nothing renumbered while the lock is held here.
            return lgtest::read_file(origin) == before ? 0 : 2;
        });
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        // Started while the child still sleeps, so it has to wait for the lock and then succeed,
        // not fail because the table is busy.
        const Ran run = lgdb({"fixids", path(), "orid"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(lgtest::wait_child(holder), 0);
        close(fd);
        close(ready[0]);
        close(ready[1]);
    }
    db = open_db();
    // The only orid, 40, becomes 1 once the lock is free.
    EXPECT_EQ(field_of(db, "origin", 0, "orid"), 1);
    dbclose(db);
    const std::string renumbered = lgtest::read_file(origin);
    // No server has to run at this address: the refusal is expected because the descriptor names
    // one.
    write_descriptor("dbidserver 127.0.0.1:1\n");
    const Ran run = lgdb({"fixids", path(), "orid"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("takes its ids from the id server at 127.0.0.1:1"), std::string::npos) << run.err;
    EXPECT_EQ(lgtest::read_file(origin), renumbered);
}

// The origin each assoc row and each event's preferred origin points at,
// told apart by its latitude: what renumbering must keep.
std::vector<std::string> references(Dbptr db) {
    std::vector<std::string> out;
    Dbptr origin = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    long origins = 0;
    dbquery(origin, dbRECORD_COUNT, &origins);
    // Looks the orid up by going through the whole origin table, setting the record number of the
    // shared pointer anew on each call. The answer tells origins apart only if their latitudes
    // differ; an orid that no origin holds gives "nowhere".
    auto lat_of = [&](long orid) {
        for (origin.record = 0; origin.record < origins; origin.record++) {
            long o = -1;
            double lat = 0;
            dbgetv(origin, nullptr, "orid", &o, "lat", &lat, nullptr);
            if (o == orid) return std::to_string(lat);
        }
        return std::string("nowhere");
    };
    // The two fields hold orids under different names, and a line such as "event 0 -> " with a
    // latitude leaves the number itself out, so the lists before and after renumbering can be
    // compared directly.
    for (const auto &[table, field] : {std::pair{"assoc", "orid"}, std::pair{"event", "prefor"}}) {
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
        long n = 0;
        dbquery(t, dbRECORD_COUNT, &n);
        for (t.record = 0; t.record < n; t.record++) {
            long orid = -1;
            dbgetv(t, nullptr, field, &orid, nullptr);
            out.push_back(std::string(table) + " " + std::to_string(t.record) + " -> " + lat_of(orid));
        }
    }
    return out;
}

TEST_F(ServicesTest, FixidsAlsoRenumbersTheFieldsNamedAndEveryReferenceStaysRight) {
    Dbptr db = open_db();
    add_origins(db, {40, 7, 300});
    // The first and last rows share orid 300, so two references to one origin must still agree
    // afterwards.
    for (const auto &[arid, orid] : {std::pair{1L, 300L}, std::pair{2L, 7L}, std::pair{3L, 40L}, std::pair{4L, 300L}})
        ASSERT_GE(dbaddv(db, const_cast<char *>("assoc"), "arid", arid, "orid", orid, "sta", "AAK", nullptr), 0);
    ASSERT_GE(dbaddv(db, const_cast<char *>("event"), "evid", 1L, "prefor", 40L, nullptr), 0);
    ASSERT_GE(dbaddv(db, const_cast<char *>("event"), "evid", 2L, "prefor", 300L, nullptr), 0);
    add_lastid(db, "orid", 300);
    const std::vector<std::string> before = references(db);
    dbclose(db);
    // Listed after the database is closed and before fixids runs, so any file it left behind would
    // show as an extra entry.
    const std::vector<std::string> files = lgtest::dir_entries(dir.path());

    // With --also, event.prefor is renumbered by the same mapping as orid, where the plain run
    // leaves it alone.
    const Ran run = lgdb({"fixids", path(), "orid", "--also", "event.prefor"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "orid: 3 ids in origin renumbered 1 to 3; lastid 3\n");
    db = open_db();
    // Holds only if every reference still leads to the same origin, whichever numbers were given.
    EXPECT_EQ(references(db), before);
    // The mapping is 7 to 1, 40 to 2 and 300 to 3, so the events' prefor values 40 and 300 become
    // 2 and 3. The evid is not an orid and keeps its value.
    const struct {
        const char *table;
        long record;
        const char *field;
        long value;
    } cases[] = {
        {"origin", 0, "orid", 2}, {"origin", 1, "orid", 1}, {"origin", 2, "orid", 3},
        {"event", 0, "prefor", 2}, {"event", 1, "prefor", 3}, {"event", 0, "evid", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(field_of(db, c.table, c.record, c.field), c.value) << c.table << " " << c.record << " " << c.field;
    // Each reference has its origin here, so no extra number is given out and the counter stops at
    // 3.
    EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), 4);
    dbclose(db);
    // Nothing is left beside the tables: the same files as before.
    EXPECT_EQ(lgtest::dir_entries(dir.path()), files);

    // Fields that can't hold the ids are refused before anything changes.
    const std::string origin = lgtest::read_file(path() + ".origin");
    // Status 2 is for an argument that is not of the form TABLE.FIELD, status 1 for one that is
    // but names a field the database lacks or one that can't hold ids.
    const struct {
        const char *also;
        int status;
        const char *err;
    } refused[] = {
        {"event", 2, "--also wants TABLE.FIELD, not 'event'"},
        {"event.", 2, "--also wants TABLE.FIELD"},
        {"event.nosuch", 1, "table event has no field nosuch"},
        {"nosuch.prefor", 1, "nosuch.prefor names no field of a table of database"},
        {"origin.lat", 1, "field lat of table origin holds no integers"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.also);
        const Ran bad = lgdb({"fixids", path(), "orid", "--also", r.also});
        EXPECT_EQ(bad.status, r.status);
        EXPECT_NE(bad.err.find(r.err), std::string::npos) << bad.err;
    }
    EXPECT_EQ(lgtest::read_file(path() + ".origin"), origin);
}

}  // namespace
}  // namespace servicestest
