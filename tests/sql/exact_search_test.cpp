// Equalities on integer key fields are omitted from SQLite's own test (the
// plan text ends in "="), so the module alone decides the rows: each must
// equal SQLite's answer on a plain copy for values of every type (texts
// that are numbers or not, whole and fractional reals, blobs, NULL, the
// field's null value), whether constants or taken row by row in a join.
#include <gtest/gtest.h>

#include "sql_fixture.h"

namespace {

using sqltest::Connection;

class ExactSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // An arrival whose arid is the null value (-1): NULL to SQL, not -1.
        // (written as bytes: adding a record gives it the next arid).
        const std::string path = demo.dir().file("demo.arrival");
        std::string arrivals = lgtest::read_file(path);
        std::string line = arrivals.substr(0, arrivals.find('\n') + 1);
        line.replace(25, 8, "      -1");
        lgtest::write_file(path, arrivals + line);
        ASSERT_EQ(sql.one("SELECT lg_attach('" + demo.db() + "')"), "8");
        ASSERT_EQ(sql.one("SELECT count(*) FROM arrival WHERE arid IS NULL"), "1");
        for (const char *t : {"arrival", "assoc"})
            sql.rows(std::string("CREATE TABLE copy_") + t + " AS SELECT rowid AS rid, * FROM " + t);
    }

    lgtest::DemoCopy demo;
    Connection sql;
};

TEST_F(ExactSearch, ConstantsOfEveryType) {
    const char *values[] = {"17",   "'17'",  "' 17 '", "17.0", "'17.0'", "17.5",  "'17x'", "'abc'", "x'3137'",
                            "NULL", "-1",    "'-1'",   "-1.0", "0",      "99999", "9223372036854775807",
                            "1e19", "-1e19", "9.2233720368547758e18"};
    for (const char *v : values) {
        const std::string where = std::string("arid = ") + v;
        SCOPED_TRACE(where);
        const std::string query = "SELECT rowid FROM arrival WHERE " + where + " ORDER BY rowid";
        const std::string plan = sql.plan(query);
        EXPECT_NE(plan.find(":K1:"), std::string::npos) << plan;
        EXPECT_NE(plan.find("/2="), std::string::npos) << plan;  // omitted
        EXPECT_EQ(sql.rows(query), sql.rows("SELECT rid FROM copy_arrival WHERE " + where + " ORDER BY rid"));
    }
    // Two omitted equalities of one key, and the value of an equality on
    // the foreign key alone.
    for (const char *where : {"arid = 17 AND orid = 2", "arid = '17' AND orid = 2.0", "arid = 17 AND orid = 2.5",
                              "orid = 3", "orid = '3'", "orid = NULL", "orid = -1"}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(sql.rows(std::string("SELECT rowid FROM assoc WHERE ") + where + " ORDER BY rowid"),
                  sql.rows(std::string("SELECT rid FROM copy_assoc WHERE ") + where + " ORDER BY rid"));
    }
}

// The inner table of a join is searched once per outer row with the
// outer row's value, which may be of any type: a column of no affinity, a
// text column and a real column, all holding the mixed values.
TEST_F(ExactSearch, JoinValuesOfEveryType) {
    sql.rows("CREATE TABLE probe (n, t TEXT, r REAL)");
    for (const char *v : {"17", "'17'", "' 17'", "17.5", "'abc'", "x'3137'", "NULL", "-1", "'-1'", "18.0", "119"})
        sql.rows(std::string("INSERT INTO probe VALUES (") + v + ", " + v + ", " + v + ")");
    for (const char *column : {"n", "t", "r"}) {
        const std::string join = std::string("SELECT p.rowid, a.rowid FROM probe p JOIN arrival a ON a.arid = p.") +
                                 column + " ORDER BY 1, 2";
        SCOPED_TRACE(join);
        const std::string plan = sql.plan(join);
        EXPECT_NE(plan.find("SCAN a VIRTUAL TABLE INDEX 75:K1:"), std::string::npos) << plan;
        std::string copy = join;
        copy.replace(copy.find("JOIN arrival"), 12, "JOIN copy_arrival");
        copy.replace(copy.find("a.rowid"), 7, "a.rid");
        const sqltest::Rows rows = sql.rows(join);
        EXPECT_EQ(rows, sql.rows(copy));
        EXPECT_FALSE(rows.empty());
    }
}

// The demo's join of origin, assoc and arrival: each inner table handed
// over just the records that match, and the answer SQLite's own.
TEST_F(ExactSearch, ThreeWayJoinAsTheBenchmarkRunsIt) {
    sql.rows("CREATE TABLE copy_origin AS SELECT * FROM origin");
    const char *join = "SELECT count(*), sum(arrival.arid), sum(assoc.orid) FROM origin JOIN assoc USING (orid) "
                       "JOIN arrival USING (arid) WHERE delta < 30";
    const std::string copy =
        "SELECT count(*), sum(copy_arrival.arid), sum(copy_assoc.orid) FROM copy_origin JOIN copy_assoc USING "
        "(orid) JOIN copy_arrival USING (arid) WHERE delta < 30";
    EXPECT_EQ(sql.rows(join), sql.rows(copy));
    EXPECT_NE(sql.one(join), "0");
}

}  // namespace
