// Constraints handed to the library: each query's rows equal SQLite's own
// answer on a plain copy of the table, the plan is the one expected (a key
// search K<key>, the scan loop S, record numbers R, every record F), and
// the module hands SQLite only the records the library found.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sql_fixture.h"

namespace {

using sqltest::Connection;

// A site record of the demo's first, with another station and validity.
std::string site_line(const std::string &first, const char *sta, const char *ondate, const char *offdate) {
    char head[32];
    std::snprintf(head, sizeof head, "%-6s %8s %8s", sta, ondate, offdate);
    return std::string(head) + first.substr(24);
}

class Pushdown : public ::testing::Test {
  protected:
    void SetUp() override {
        // ST01 also stood elsewhere before: three closed stretches of time.
        const std::string path = demo.dir().file("demo.site");
        std::string site = lgtest::read_file(path);
        const std::string first = site.substr(0, site.find('\n') + 1);
        site += site_line(first, "ST01", "2018001", "2018365") + site_line(first, "ST01", "2019001", "2019180") +
                site_line(first, "ST01", "2019181", "2019365");
        lgtest::write_file(path, site);
        ASSERT_EQ(sql.one("SELECT lg_attach('" + demo.db() + "')"), "8");
        for (const char *t : {"arrival", "site", "wfdisc", "origin", "assoc"})
            sql.rows(std::string("CREATE TABLE copy_") + t + " AS SELECT rowid AS rid, * FROM " + t);
    }

    lgtest::DemoCopy demo;
    Connection sql;
};

struct Case {
    const char *table;
    const char *where;
    const char *plan;           // how the plan's index text begins
    const char *visited_where;  // the records the search finds, when more than match
};

const Case kCases[] = {
    {"arrival", "sta = 'ST06'", "K0:", nullptr},
    {"arrival", "sta = 'ST06' AND time > 1704080000.5", "K0:", nullptr},
    {"arrival", "sta = 'ST06' AND time >= 1704072000 AND time < 1704090000", "K0:", nullptr},
    {"arrival", "time < 1704090000 AND sta = 'ST06' AND time > 1704072000 AND time > 1704080000", "K0:", nullptr},
    {"arrival", "arid = 17", "K1:", nullptr},
    {"arrival", "arid > 10.5 AND arid < 12", "K1:", nullptr},
    {"arrival", "arid BETWEEN '20' AND '24'", "K1:", nullptr},
    {"arrival", "iphase = 'P'", "S", nullptr},
    {"arrival", "iphase = 'P' AND deltim < 0.2 AND jdate = 2024001", "S", nullptr},
    {"arrival", "time > '1704090000'", "S", nullptr},
    {"arrival", "rowid BETWEEN 10 AND 19", "R", nullptr},
    {"arrival", "rowid > 117.5", "R", nullptr},
    // A text the pattern compiler would read as a range is not searched.
    {"arrival", "sta = 'O''Brien\"::x'", "K0:", "1"},
    {"arrival", "auth = 'it''s \"quoted\"'", "S", nullptr},
    {"arrival", "sta = 6", "K0:", nullptr},
    // The two halves of the range key ondate::offdate, one search.
    {"site", "sta = 'ST01' AND ondate <= 2019100 AND offdate >= 2019100", "K0:", nullptr},
    // Past the middle of a day: the key holds an end day as its last second.
    {"site", "sta = 'ST01' AND ondate <= 2019180.5 AND offdate >= 2019180.5",
     "K0:", "sta = 'ST01' AND ondate <= 2019180 AND offdate >= 2019180"},
    // An open end (offdate -1, NULL to SQL) is found by the range match and
    // left out by SQLite.
    {"site", "sta = 'ST01' AND offdate >= 2019200", "K0:", "sta = 'ST01' AND (offdate >= 2019200 OR offdate IS NULL)"},
    {"site", "sta = 'ST01' AND ondate < 2019001", "K0:", nullptr},
    {"wfdisc", "sta = 'ST03' AND chan = 'BHN' AND time <= 1704100000 AND endtime >= 1704100000", "K0:", nullptr},
    {"wfdisc", "sta = 'ST03' AND chan = 'BHN' AND endtime >= 1704160000", "K0:", nullptr},
    {"origin", "lat > 30 AND lon < 100", "K0:", "lat >= 30"},
    {"assoc", "orid = 3", "K1:", nullptr},
};

TEST_F(Pushdown, RowsPlansAndRecordsVisited) {
    for (const Case &c : kCases) {
        const std::string t = c.table;
        SCOPED_TRACE(t + " WHERE " + c.where);
        const std::string query = "SELECT rowid FROM " + t + " WHERE " + c.where + " ORDER BY rowid";
        const std::string plan = sql.plan(query);
        EXPECT_NE(plan.find(std::string(":") + c.plan), std::string::npos) << plan;
        const long long before = sql.visited();
        const sqltest::Rows rows = sql.rows(query);
        const long long visited = sql.visited() - before;
        std::string copy_where = c.where;
        if (copy_where.find("rowid") == 0) copy_where.replace(0, 5, "rid");
        EXPECT_EQ(rows, sql.rows("SELECT rid FROM copy_" + t + " WHERE " + copy_where + " ORDER BY rid"));
        if (!c.visited_where) {
            EXPECT_EQ(visited, static_cast<long long>(rows.size()));
        } else if (std::string(c.visited_where) == "1") {
            EXPECT_EQ(visited, std::stoll(sql.one("SELECT count(*) FROM copy_" + t)));
        } else {
            EXPECT_EQ(visited, std::stoll(sql.one("SELECT count(*) FROM copy_" + t + " WHERE " + c.visited_where)));
        }
    }
}

TEST_F(Pushdown, FullScanHandsOverEveryRecord) {
    const long long before = sql.visited();
    EXPECT_EQ(sql.one("SELECT count(*) FROM arrival WHERE amp + 0 > 10"),
              sql.one("SELECT count(*) FROM copy_arrival WHERE amp + 0 > 10"));
    EXPECT_EQ(sql.visited() - before, 120);
}

// An index built by one query is brought up to date with the records
// another process appends before the next.
TEST_F(Pushdown, KeySearchSeesAnotherProcessAppends) {
    EXPECT_EQ(sql.one("SELECT count(*) FROM arrival WHERE sta = 'ST06'"), "9");
    const std::string add = std::string(LG_TEST_LGDB) + " add '" + demo.db() +
                            ".arrival' sta=ST06 time=1704099999.5 chan=BHZ iphase=P >/dev/null";
    ASSERT_EQ(std::system(add.c_str()), 0);
    const long long before = sql.visited();
    EXPECT_EQ(sql.rows("SELECT rowid, arid FROM arrival WHERE sta = 'ST06' AND time > 1704099000"),
              sqltest::table({{"120", "121"}}));
    EXPECT_EQ(sql.visited() - before, 1);
}

// A join searches the inner tables by their keys, once per outer row.
TEST_F(Pushdown, JoinsSearchInnerTablesByKey) {
    const char *join =
        "SELECT a.sta, a.iphase, s.phase FROM origin o JOIN assoc s ON s.orid = o.orid "
        "JOIN arrival a ON a.arid = s.arid WHERE o.orid = 3 ORDER BY a.arid";
    const std::string plan = sql.plan(join);
    EXPECT_NE(plan.find("SCAN s VIRTUAL TABLE INDEX 75:K1:"), std::string::npos) << plan;
    EXPECT_NE(plan.find("SCAN a VIRTUAL TABLE INDEX 75:K1:"), std::string::npos) << plan;
    const long long before = sql.visited();
    const sqltest::Rows rows = sql.rows(join);
    const long long visited = sql.visited() - before;
    std::string copy = join;
    for (const char *t : {"origin", "assoc", "arrival"}) {
        const std::string from = std::string(" ") + t + " ";
        copy.replace(copy.find(from), from.size(), std::string(" copy_") + t + " ");
    }
    EXPECT_EQ(rows, sql.rows(copy));
    ASSERT_FALSE(rows.empty());
    // One origin, its associations, one arrival for each.
    EXPECT_EQ(visited, 1 + 2 * static_cast<long long>(rows.size()));
}

}  // namespace
