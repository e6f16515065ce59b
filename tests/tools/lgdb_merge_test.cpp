// lgdb merge on copies of the demo database: the line per table, records
// already present, conflicts left out or kept in a conflicts database,
// refused records, and what is wrong with the databases or tables named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "demo_copy.h"
#include "lg/db.h"
#include "unchecked_add.h"

namespace lgtest {
namespace {

class LgdbMerge : public ::testing::Test {
  protected:
    // A database with a descriptor and no tables yet, locked as lgdb
    // create locks it (one without locking has merge say so).
    std::string empty_database(const std::string &name, const std::string &schema = "css3.0") {
        const std::string path = demo.dir().file(name);
        write_file(path, "#\nschema " + schema + "\ndblocks local\n");
        return path;
    }
    long records(const std::string &database, const char *table) {
        Dbptr db;
        if (dbopen(const_cast<char *>(database.c_str()), const_cast<char *>("r"), &db) != 0) return -1;
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        dbclose(db);
        return n;
    }
    // Adds a record to database.table without the key checks.
    template <class... Pairs>
    void add(const std::string &database, const char *table, Pairs... pairs) {
        Dbptr db;
        ASSERT_EQ(dbopen(const_cast<char *>(database.c_str()), const_cast<char *>("r+"), &db), 0);
        ASSERT_GE(add_unchecked(db, table, pairs...), 0);
        dbclose(db);
    }

    DemoCopy demo;
};

TEST_F(LgdbMerge, AddsThenFindsPresent) {
    const std::string out = empty_database("out");
    // Tables named are merged in the order given.
    Outcome run = lgdb({"merge", demo.db(), out, "--tables", "site,origin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "site: 20 added, 0 already present, 0 in conflict\n"
              "origin: 12 added, 0 already present, 0 in conflict\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(records(out, "site"), 20);

    // Again, and every table that holds records: the two are there.
    run = lgdb({"merge", demo.db(), out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "arrival: 120 added, 0 already present, 0 in conflict\n"
              "assoc: 120 added, 0 already present, 0 in conflict\n"
              "event: 12 added, 0 already present, 0 in conflict\n"
              "lastid: 5 added, 0 already present, 0 in conflict\n"
              "origin: 0 added, 12 already present, 0 in conflict\n"
              "site: 0 added, 20 already present, 0 in conflict\n"
              "sitechan: 60 added, 0 already present, 0 in conflict\n"
              "wfdisc: 60 added, 0 already present, 0 in conflict\n");
}

TEST_F(LgdbMerge, ConflictsAreLeftOutOrKept) {
    const std::string out = empty_database("out");
    // The demo's first station, somewhere else.
    add(out, "site", "sta", "ST01", "ondate", 2020001L, "lat", 1.0, "lon", 2.0);
    Outcome run = lgdb({"merge", demo.db(), out, "--tables", "site"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "site: 19 added, 0 already present, 1 in conflict\n");
    EXPECT_EQ(run.err, "lgdb: record #0 from site conflicted with record #0\n");

    const std::string conflicts = empty_database("conflicts");
    run = lgdb({"merge", demo.db(), out, "--tables", "site", "--conflicts", conflicts, "-v"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "site: 0 added, 19 already present, 1 in conflict (1 kept in " + conflicts + ")\n");
    const auto lines = lines_of(run.err);
    ASSERT_GE(lines.size(), 5u) << run.err;
    EXPECT_EQ(lines[0], "  site       : selected    20 records of         20");
    EXPECT_EQ(lines[1], "lgdb: record #0 from site conflicted with record #0");
    EXPECT_EQ(lines[2], "       0 -> conflict #    0");
    EXPECT_EQ(lines[3], "       1 ->     1");
    // The reason of the conflict comes last.
    EXPECT_NE(run.err.find("field 'lat' is different"), std::string::npos) << run.err;
    EXPECT_EQ(records(conflicts, "site"), 1);
    EXPECT_EQ(records(out, "site"), 20);
}

TEST_F(LgdbMerge, RefusedRecordsAreCounted) {
    // A station with no name: its primary key is null.
    add(demo.db(), "site", "ondate", 2021001L, "lat", 3.0, "lon", 4.0);
    const std::string out = empty_database("out");
    const Outcome run = lgdb({"merge", demo.db(), out, "--tables", "site"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "site: 20 added, 0 already present, 0 in conflict, 1 failed\n");
    EXPECT_EQ(run.err, "lgdb: add of record #20 failed\n");
}

TEST_F(LgdbMerge, AMergeThatEndsTheProcessIsSaidToHaveStopped) {
    // The new origin wants an orid, and the output's counter is at its end.
    const std::string out = empty_database("out");
    add(out, "lastid", "keyname", "orid", "keyvalue", 99999998L);
    const std::string in = empty_database("in");
    add(in, "origin", "lat", 1.0, "lon", 2.0, "depth", 3.0, "time", 1.0e9);
    const Outcome run = lgdb({"merge", in, out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "origin: 0 added, 0 already present, 0 in conflict, 1 failed\n");
    EXPECT_NE(run.err.find("lastid for orid is too large"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("lgdb: the merge of table origin ended before its last record\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(records(out, "origin"), 0);
}

TEST_F(LgdbMerge, WrongDatabasesAndTablesChangeNothing) {
    const std::string out = empty_database("out");
    // Away from the demo's descriptor, which the schema search would take
    // for the schema file named demo.
    ASSERT_EQ(mkdir(demo.dir().file("sub").c_str(), 0755), 0);
    const std::string small = empty_database("sub/small", "demo");
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"merge", demo.dir().file("missing"), out}, "no database " + demo.dir().file("missing")},
        {{"merge", demo.db(), demo.dir().file("nowhere")}, "no database " + demo.dir().file("nowhere") + " to merge into"},
        {{"merge", demo.db(), out, "--conflicts", demo.dir().file("nowhere")},
         "no database " + demo.dir().file("nowhere") + " to merge into"},
        {{"merge", demo.db(), out, "--tables", "sites"}, "no table sites in database " + demo.db() + "; did you mean site?"},
        // The output's schema has lastid but no site; every table is
        // checked before anything is added.
        {{"merge", demo.db(), small, "--tables", "lastid,site"}, "no table site in database " + small},
        {{"merge", demo.db(), small}, "no table arrival in database " + small},
    };
    for (const Case &c : cases) {
        const Outcome run = lgdb(c.args);
        EXPECT_EQ(run.status, 1) << c.said;
        EXPECT_EQ(run.out, "") << c.said;
        EXPECT_EQ(run.err.rfind("lgdb: " + c.said, 0), 0u) << c.said << "\n" << run.err;
    }
    EXPECT_EQ(access((small + ".lastid").c_str(), F_OK), -1);
    EXPECT_EQ(access((out + ".site").c_str(), F_OK), -1);
}

TEST_F(LgdbMerge, ReadOnlyOutputIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any directory";
    const std::string dir = demo.dir().file("locked");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string out = dir + "/out";
    write_file(out, "#\nschema css3.0\n");
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const Outcome run = lgdb({"merge", demo.db(), out, "--tables", "site"});
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("lgdb: cannot merge into database " + out + ": table site (", 0), 0u) << run.err;
    EXPECT_EQ(access((out + ".site").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace lgtest
