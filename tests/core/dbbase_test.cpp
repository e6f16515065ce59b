// Base records behind rows: a base table's own pointer, a view row's stored
// pointer named by constituent or by field, the one-constituent view, and
// the refusals (other tables, grouped views, several constituents).
#include <gtest/gtest.h>

#include "views_database.h"

namespace {

using lgtest::registered;
using lgtest::same;
using lgtest::show;
using BaseRecord = lgtest::ViewsDatabase;

// The expected values follow from the stored rows of ab: row 0 points at record 1 of b, and row 1
// at record 2 of a and record 0 of b. A pointer that already is a base record comes back with its
// field kept, while one reached through a view has field dbALL. A field number also picks the
// constituent: 2 belongs to b, 0 to a.
TEST_F(BaseRecord, BehindRowsOfTablesAndViews) {
    const Dbptr none = dbinvalid();
    struct Case {
        const char *what;
        Dbptr row;
        const char *table;
        Dbptr expected;
    } cases[] = {
        {"a base record is its own base", {d, kA, 1, 2}, nullptr, {d, kA, 1, 2}},
        {"an empty name is no name", {d, kA, dbALL, 2}, "", {d, kA, dbALL, 2}},
        {"named by its own table", {d, kA, dbALL, 2}, "a", {d, kA, dbALL, 2}},
        {"named by another table", {d, kA, dbALL, 2}, "b", none},
        {"constituent a of row 1", {d, kAb, dbALL, 1}, "a", {d, kA, dbALL, 2}},
        {"constituent b of row 1", {d, kAb, dbALL, 1}, "b", {d, kB, dbALL, 0}},
        {"constituent b of row 0", {d, kAb, 4, 0}, "b", {d, kB, dbALL, 1}},
        {"the table of the field chan", {d, kAb, 2, 0}, nullptr, {d, kB, dbALL, 1}},
        {"the table of the field sta", {d, kAb, 0, 1}, nullptr, {d, kA, dbALL, 2}},
        {"several constituents and no name", {d, kAb, dbALL, 0}, nullptr, none},
        {"the only constituent", {d, kAo, dbALL, 0}, nullptr, {d, kA, dbALL, 1}},
        {"a whole view is no row", {d, kAb, dbALL, dbALL}, "a", none},
        {"a grouped view", {d, kG, dbALL, dbALL}, nullptr, none},
        {"no table", {d, dbALL, dbALL, dbALL}, nullptr, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cast is needed because the parameter is not const.
        Dbptr got = dbbase(c.row, const_cast<char *>(c.table));
        EXPECT_TRUE(same(got, c.expected)) << show(got) << " expected " << show(c.expected);
    }
    // Messages left by the refused cases must not reach the next test.
    elog_clear_register(0);
}

// The message speaks of a field because a view holds its constituents as table fields, so a wrong
// constituent name is a field that ab lacks.
TEST_F(BaseRecord, UnknownConstituentIsRefused) {
    Dbptr got = dbbase(Dbptr{d, kAb, dbALL, 0}, const_cast<char *>("w"));
    EXPECT_TRUE(same(got, dbinvalid())) << show(got);
    EXPECT_NE(registered().find("no field w in table ab"), std::string::npos) << registered();
    elog_clear_register(0);
}

}  // namespace
