// The planner on a table of ten thousand records: a search of constants on a
// key whose index is not in memory yet takes the scan loop (building the
// index for one search costs more than scanning); the inner table of a
// join, searched once per outer row, takes the key search; once this table
// has searched a key, constants use its index too, brought up to date with
// each statement.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "sql_fixture.h"

namespace {

TEST(PlanCost, KeySearchOnlyWhereItsIndexPaysOff) {
    lgtest::TempDir dir;
    const std::string db = dir.file("g");
    const std::string generate = std::string(LG_TEST_LGGEN) + " --origins 1000 '" + db + "' > /dev/null";
    ASSERT_EQ(std::system(generate.c_str()), 0);
    sqltest::Connection sql;
    sql.rows("SELECT lg_attach('" + db + "')");
    ASSERT_EQ(sql.one("SELECT count(*) FROM arrival"), "10000");

    const std::string constant = "SELECT count(*) FROM arrival WHERE arid = 17";
    EXPECT_NE(sql.plan(constant).find(":S"), std::string::npos) << sql.plan(constant);
    EXPECT_EQ(sql.one(constant), "1");

    const std::string join = "SELECT count(*) FROM assoc JOIN arrival USING (arid) WHERE assoc.delta < 30";
    const std::string join_plan = sql.plan(join);
    EXPECT_NE(join_plan.find("SCAN arrival VIRTUAL TABLE INDEX 75:K"), std::string::npos) << join_plan;
    EXPECT_EQ(sql.one(join), sql.one("SELECT count(*) FROM assoc WHERE delta < 30"));

    // The join searched arrival's key on arid: now in memory.
    EXPECT_NE(sql.plan(constant).find(":K"), std::string::npos) << sql.plan(constant);
    EXPECT_EQ(sql.one(constant), "1");

    // A record another process appends is found by the next statement's
    // search of the index in memory: each statement counts anew.
    const std::string found = "SELECT count(*) FROM arrival WHERE arid = 99999";
    EXPECT_EQ(sql.one(found), "0");
    const std::string add = std::string(LG_TEST_LGDB) + " add '" + db +
                            ".arrival' sta=NEWX time=1704067200 chan=BHZ arid=99999 > /dev/null 2>&1";
    ASSERT_EQ(std::system(add.c_str()), 0);
    EXPECT_NE(sql.plan(found).find(":K"), std::string::npos) << sql.plan(found);
    EXPECT_EQ(sql.one(found), "1");
}

}  // namespace
