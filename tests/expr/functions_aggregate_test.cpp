// Aggregates over a whole table and over the bundles of a grouped table:
// count, sum, maximum and minimum, records that fail to evaluate, the
// empty table, and the counts each thread remembers.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "unchecked_add.h"
#include "functions_fixture.h"
#include "p_db.h"
#include "storage/p_storage.h"

namespace {

using lgtest::call_row;
using lgtest::Compiled;
using lgtest::take_messages;

class Aggregates : public lgtest::FunctionDatabase {
  protected:
    // A new css3.0 table with no records: a pointer to its record 0.
    Dbptr empty_table() { return record("arrival", 0); }
};

TEST_F(Aggregates, OverTheTableAndOverEachBundle) {
    // origin lat: 0, 10, -5.  grouped record 0 bundles origins 0 and 1,
    // record 1 origin 2.
    struct Case {
        const char *text;
        double table, group0, group1;
    };
    const Case cases[] = {
        {"count()", 3, 2, 1},
        {"sum(lat)", 5, 10, -5},
        {"max(lat)", 10, 10, -5},
        {"min(lat)", -5, 0, -5},
        {"sum(lat * 2 + 1)", 13, 22, -9},
        {"max(depth) - min(depth)", 700, 100, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_EQ(real(record("origin", 1), c.text, &why), c.table) << why;
        EXPECT_EQ(real(record("grouped", 0), c.text, &why), c.group0) << why;
        EXPECT_EQ(real(record("grouped", 1), c.text, &why), c.group1) << why;
    }
}

TEST_F(Aggregates, FailedRecordsAreLeftOutAndFailTheEvaluation) {
    // The argument fails (no S at 150 degrees) for records with lat < 5:
    // origins 0 and 2.
    const char *text = "lat < 5 ? stime(150, 0) : lat";
    Compiled over_table = compile(text, "origin", dbREAL);
    Compiled over_groups = compile(text, "grouped", dbREAL);
    ASSERT_NE(over_table.tree, nullptr) << take_messages();
    ASSERT_NE(over_groups.tree, nullptr) << take_messages();
    struct Case {
        const char *row;
        Dbptr at;
        Expression *argument;
        double want;
        int failures;
    };
    const Case cases[] = {
        {"sum_table", record("origin", 0), over_table.tree, 10, 2},
        {"max_table", record("origin", 0), over_table.tree, HUGE_VAL, 2},  // record 0 failed: infinity starts it
        {"min_table", record("origin", 0), over_table.tree, 10, 2},
        {"%sum_group", record("grouped", 0), over_groups.tree, 10, 1},
        {"%min_group", record("grouped", 0), over_groups.tree, 10, 1},
        {"%sum_group", record("grouped", 1), over_groups.tree, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        int failures = -1;
        EXPECT_EQ(call_row<double>(c.row, &failures, c.at, c.argument), c.want);
        EXPECT_EQ(failures, c.failures);
    }
    // The enclosing evaluation fails as a whole.
    std::string why;
    EXPECT_EQ(real(record("grouped", 0), "sum(lat < 5 ? stime(150, 0) : lat)", &why), HUGE_VAL);
    EXPECT_NE(why.find("no S arrival"), std::string::npos) << why;
    take_messages();
}

TEST_F(Aggregates, NanReplacesTheRunningExtreme) {
    // sqrt of a negative latitude is a NaN: origin 2 is last, so it ends
    // both the maximum and the minimum.
    double v = 0;
    EXPECT_GE(eval(record("origin", 0), "max(sqrt(lat))", 0, &v), 0) << take_messages();
    EXPECT_TRUE(std::isnan(v));
    EXPECT_GE(eval(record("origin", 0), "min(sqrt(lat))", 0, &v), 0) << take_messages();
    EXPECT_TRUE(std::isnan(v));
    // Before the NaN the rule keeps the greater.
    EXPECT_EQ(real(record("grouped", 0), "max(sqrt(lat))"), std::sqrt(10.0));
}

TEST_F(Aggregates, AnEmptyTable) {
    struct Case {
        const char *text;
        double want;
        const char *message;
    };
    const Case cases[] = {
        {"max(deltim)", -99999999.0, "max() : *no input records*\n"},
        {"min(deltim)", -99999999.0, "min() : *no input records*\n"},
        {"sum(deltim)", 0.0, ""},
        {"count()", 0.0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_EQ(real(empty_table(), c.text, &why), c.want) << why;
        EXPECT_EQ(why, c.message);
    }
}

TEST_F(Aggregates, BundleThatCannotBeRead) {
    // The group forms compiled against grouped and evaluated on a record
    // that is not there.
    Compiled count = compile("count()", "grouped");
    ASSERT_NE(count.tree, nullptr);
    long n = 0;
    elog_clear_register(0);
    EXPECT_EQ(dbex_eval(record("grouped", 7), count.tree, 0, &n), dbINVALID);
    EXPECT_NE(take_messages().find("count(): can't read the bundle of record #7"), std::string::npos);
}

TEST_F(Aggregates, CountsAreRememberedPerThread) {
    Dbptr origin = record("origin", 0);
    long n = 0;
    EXPECT_EQ(call_row<long>("count_table", nullptr, origin), 3);
    // Another process appends a record: this thread is not asked again ...
    pid_t child = fork();
    if (child == 0) _exit(lgtest::add_unchecked(table("origin"), nullptr, "lat", 1.0, "orid", 4L, nullptr) >= 0 ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(call_row<long>("count_table", nullptr, origin), 3);
    // ... but another thread has its own memory, and asks.
    std::thread other([&] { n = call_row<long>("count_table", nullptr, origin); });
    other.join();
    EXPECT_EQ(n, 4);
    // Once the table's count changed in this process, the answer follows.
    EXPECT_EQ(call_row<long>("count_table", nullptr, origin), 4);
    ASSERT_GE(lgtest::add_unchecked(table("origin"), nullptr, "lat", 2.0, "orid", 5L, nullptr), 0) << take_messages();
    EXPECT_EQ(call_row<long>("count_table", nullptr, origin), 5);
    EXPECT_EQ(call_row<long>("count_table", nullptr, record("site", 0)), 2);

    // The group count is remembered by record: a changed bundle is seen
    // only once another record was asked.
    Dbptr g0 = record("grouped", 0), g1 = record("grouped", 1);
    EXPECT_EQ(call_row<long>("%count_group", nullptr, g0), 2);
    ASSERT_EQ(dbputv(g0, nullptr, "bundle", Dbptr{db.database, origin_id, 4, 0}, nullptr), 0) << take_messages();
    EXPECT_EQ(call_row<long>("%count_group", nullptr, g0), 2);
    EXPECT_EQ(call_row<long>("%count_group", nullptr, g1), 1);
    EXPECT_EQ(call_row<long>("%count_group", nullptr, g0), 4);
}

TEST_F(Aggregates, ACountIsNotCarriedToAViewThatReusesAnId) {
    // A view of origin rows, made by hand: its table pointer.
    auto view_of = [this](const char *name, int rows) {
        std::string text = std::string("Relation ") + name + " Fields ( origin ) Transient ;\n";
        EXPECT_EQ(dbcompile(db, text.data()), 0) << take_messages();
        Dbptr v = table(name);
        Table *t = nullptr;
        EXPECT_EQ(dbresolve(v, nullptr, nullptr, &t, nullptr, nullptr, nullptr), dbTABLE_LEVEL);
        for (int i = 0; i < rows && t; i++) {
            Dbptr row{db.database, origin_id, dbALL, i};
            char bytes[sizeof row];
            std::memcpy(bytes, &row, sizeof row);
            transient_append(t, bytes);
        }
        return v;
    };
    Dbptr first = view_of("first_view", 2);
    first.record = 0;
    EXPECT_EQ(call_row<long>("count_table", nullptr, first), 2);
    ASSERT_EQ(dbfree(table("first_view")), 0) << take_messages();
    Dbptr second = view_of("second_view", 1);
    second.record = 0;
    ASSERT_EQ(second.table, first.table) << "the freed view's id is taken again";
    EXPECT_EQ(call_row<long>("count_table", nullptr, second), 1);
}

TEST_F(Aggregates, ThreadsEvaluatingOneTreeAgree) {
    // Alternating records keep each thread's remembered group count
    // changing; every thread must see what one thread sees.
    Compiled tree = compile("sum(lat) * 100 + count()", "grouped", dbREAL);
    ASSERT_NE(tree.tree, nullptr) << take_messages();
    const double want[2] = {10 * 100 + 2, -5 * 100 + 1};
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; i++) {
                long r = (i + t) % 2;
                double v = 0;
                if (dbex_eval(record("grouped", r), tree.tree, 0, &v) < 0 || v != want[r]) wrong[t]++;
            }
        });
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(BundleRanges, WhatAPointerDesignates) {
    struct Case {
        Dbptr db;
        long s, e;
    };
    const Case cases[] = {
        {{0, 0, 7, 3}, 3, 7},
        {{0, 0, 3, 3}, 3, 3},
        {{0, 0, 0, dbNULL}, dbNULL, dbNULL + 1},
        {{0, 0, dbALL, dbSCRATCH}, dbSCRATCH, dbSCRATCH + 1},
        // The whole table of a pointer that names none: no count.
        {{dbINVALID, dbINVALID, dbALL, dbALL}, 0, 0},
        {{dbINVALID, dbINVALID, -1, 4}, 0, 0},
    };
    for (const Case &c : cases) {
        long s = -99, e = -99;
        dbget_range(c.db, &s, &e);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(e, c.e);
    }
    elog_clear_register(0);
}

TEST_F(Aggregates, WholeTableRange) {
    long s = -1, e = -1;
    dbget_range(table("origin"), &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 3);
    Dbptr negative_field = record("site", 1);
    negative_field.field = -3;
    dbget_range(negative_field, &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 2);
}

}  // namespace
