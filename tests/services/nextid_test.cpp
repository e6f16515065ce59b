// Ids from the lastid table: where the first value starts, the limits, the
// failures, and many processes drawing ids from one table at once.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <set>

#include "services_fixture.h"

namespace servicestest {
namespace {

using lgtest::in_child;
using lgtest::stderr_of;

// Each test fills the origin and lastid tables, or leaves one out, then draws ids with dbnextid
// and checks both the returned number and the stored counter. lastid_value reads that counter by
// keyname and gives -99 for a missing record or a failed read, which keeps it apart from the -1
// that dbnextid returns when it has no id to give. Messages come back through take_messages, while
// the limit warnings are captured from standard error. The last test forks writers on one database
// and compares all their ids with an unbroken range.
long lastid_value(Dbptr db, const char *name) {
    Dbptr r = dblookup(db, nullptr, const_cast<char *>("lastid"), const_cast<char *>("keyname"), const_cast<char *>(name));
    long value = -99;
    if (r.record < 0 || dbgetv(r, nullptr, "keyvalue", &value, nullptr) != 0) return -99;
    return value;
}

TEST_F(ServicesTest, FirstIdStartsAboveTheTableAndTheLastidRecord) {
    struct Case {
        const char *what;
        std::vector<long> orids;
        long lastid;  // -1: no lastid record
        long first;
    };
    // The larger of the table's highest id and the lastid value wins, and the first id is one
    // above it. With orids 3, 120 and 7, a lastid of 500 gives 501, but a lastid of 50 gives 121.
    const Case cases[] = {
        {"ids up to 120, no lastid record", {3, 120, 7}, -1, 121},
        {"lastid ahead of the table", {3, 120, 7}, 500, 501},
        {"lastid behind the table", {3, 120, 7}, 50, 121},
        {"empty table, no lastid record", {}, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one directory, so the tables of the case before must go first. Otherwise
        // the 120 left in origin would keep the empty-table case from starting at 1.
        unlink((path() + ".origin").c_str());
        unlink((path() + ".lastid").c_str());
        Dbptr db = open_db();
        add_origins(db, c.orids);
        if (c.lastid >= 0) add_lastid(db, "orid", c.lastid);
        EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), c.first) << lgtest::take_messages();
        // The record holds the last id handed out, not the next one to give.
        EXPECT_EQ(lastid_value(db, "orid"), c.first);
        EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), c.first + 1);
        EXPECT_EQ(lastid_value(db, "orid"), c.first + 1);
        // Another name keeps its own counter.
        EXPECT_EQ(dbnextid(db, const_cast<char *>("commid")), 1);
        dbclose(db);
    }
}

TEST_F(ServicesTest, LastidRecordIsMadeWithTheTableLargestId) {
    Dbptr db = open_db();
    add_origins(db, {120});
    ASSERT_EQ(dbnextid(db, const_cast<char *>("orid")), 121);
    // The record was made holding 120, then raised: one record, 121.
    Dbptr lastid = dblookup(db, nullptr, const_cast<char *>("lastid"), nullptr, nullptr);
    long count = 0;
    ASSERT_GE(dbquery(lastid, dbRECORD_COUNT, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(lastid_value(db, "orid"), 121);
}

TEST_F(ServicesTest, IdsNearTheLimitWarnAndPastItEndTheProcess) {
    Dbptr db = open_db();
    // One step from here is 99989999, which is still handed out, but with a warning.
    add_lastid(db, "orid", 99989998);
    long id = 0;
    const std::string warned = stderr_of([&] { id = dbnextid(db, const_cast<char *>("orid")); });
    EXPECT_EQ(id, 99989999);
    EXPECT_NE(warned.find("lastid for orid is getting too big: please renumber using lgdb fixids"), std::string::npos)
        << warned;

    // One step from here would be 99999999, which is refused.
    add_lastid(db, "arid", 99999998);
    int status = 0;
    const std::string died = stderr_of([&] {
        // The draw runs in a child because it ends the process that makes it. The capture wraps
        // the fork so that it takes in the child's standard error, and a status of 0 would mean
        // the call had returned.
        status = in_child([&] {
            dbnextid(db, const_cast<char *>("arid"));
            return 0;
        });
    });
    EXPECT_NE(status, 0);
    EXPECT_NE(died.find("lastid for arid is too large: you must renumber using lgdb fixids now."), std::string::npos)
        << died;
    // The limit is checked before the counter is written.
    EXPECT_EQ(lastid_value(db, "arid"), 99999998);
}

TEST_F(ServicesTest, DatabaseWithoutLastidTableGivesNoId) {
    lgtest::write_file(dir.file("small"), R"(Schema small ;
Attribute orid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation thing Fields ( orid ) Primary ( orid ) Defines orid ;
)");
    lgtest::write_file(path(), "small\n");
    // This descriptor holds just the schema name, with no dblocks line, so local locking comes
    // from the environment.
    lgtest::ScopedEnv local("DBLOCKS", "local");
    std::string p = path();
    Dbptr db{};
    ASSERT_EQ(dbopen(p.data(), const_cast<char *>("r+"), &db), 0) << lgtest::take_messages();
    EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), -1);
    EXPECT_NE(lgtest::take_messages().find("has no lastid table"), std::string::npos);
    dbclose(db);
}

TEST_F(ServicesTest, ReadOnlyDatabaseCantMakeItsLastidTable) {
    write_descriptor();
    std::string p = path();
    Dbptr db{};
    ASSERT_EQ(dbopen(p.data(), const_cast<char *>("r"), &db), 0);
    EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), -1);
    EXPECT_NE(lgtest::take_messages().find("Can't create lastid table"), std::string::npos);
    // The failed attempt must not leave a table file behind.
    EXPECT_NE(access((path() + ".lastid").c_str(), F_OK), 0);
    dbclose(db);
}

TEST_F(ServicesTest, LastidTableWithATornTailContinuesFromItsWholeRecords) {
    Dbptr db = open_db();
    add_lastid(db, "orid", 41);
    dbclose(db);
    // Half a record at the end, as a writer that died mid-append leaves it.
    { std::ofstream(path() + ".lastid", std::ios::app) << "arid    "; }
    db = open_db();
    EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), 42) << lgtest::take_messages();
    const std::string after = lgtest::read_file(path() + ".lastid");
    // The fragment must be gone from the file, not left between the old record and anything
    // written later.
    EXPECT_EQ(after.find("arid"), std::string::npos) << after;
    // A record takes 43 bytes, so a remainder would mean that part of one is still there.
    EXPECT_EQ(after.size() % 43, 0u) << after;
}

TEST_F(ServicesTest, ForkedProcessesDrawDistinctIdsWithoutGaps) {
    Dbptr db = open_db();
    add_origins(db, {120});
    // Closed before forking, so that each child works through the handle it opens itself in
    // draw_ids.
    dbclose(db);
    constexpr int kChildren = 8, kEach = 500;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; c++)
        pids.push_back(lgtest::start_child([&, c] { return draw_ids(path(), dir.file("ids." + std::to_string(c)), kEach); }));
    // A child that could not open the database exits with 2, and one that got a negative id with
    // 3.
    for (pid_t pid : pids) EXPECT_EQ(lgtest::wait_child(pid), 0);
    const std::vector<long> ids = drawn_ids(dir, kChildren);
    ASSERT_EQ(ids.size(), size_t{kChildren * kEach});
    std::vector<long> expected(kChildren * kEach);
    // Eight children drawing 500 ids each make 4000 values, 121 to 4120, and the sorted draws must
    // match them one for one.
    std::iota(expected.begin(), expected.end(), 121L);
    // Under the table lock every value is handed out once and none skipped.
    EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace servicestest
