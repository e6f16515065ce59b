// Name lookup on a small compiled schema with two base tables in files and
// views over them: every accepted form of each name, qualified fields in a
// view, record search by field value, and the members a failed name leaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "views_database.h"

namespace {

using lgtest::registered;
using lgtest::same;
using lgtest::show;
using lgtest::take_messages;
using Lookup = lgtest::ViewsDatabase;

TEST_F(Lookup, DatabaseAndTableNames) {
    // A second database opened by a relative name: the name as given and
    // its absolute path both find it.
    lgtest::write_file(dir.file("rel"), "lkschema\n");
    char cwd[LG_PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Dbptr rel;
    int opened = dbopen(const_cast<char *>("rel"), const_cast<char *>("r"), &rel);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(opened, 0) << take_messages();
    const long r = rel.database;
    std::string absolute = dir.file("rel");

    const Dbptr none = dbinvalid();
    struct Case {
        const char *what;
        Dbptr from;
        const char *database;
        const char *table;
        Dbptr expected;
    } cases[] = {
        {"table name alone keeps the record", {d, dbALL, 3, 7}, nullptr, "b", {d, kB, dbALL, 7}},
        {"empty names keep the members", {d, kB, 1, 0}, "", "", {d, kB, 1, 0}},
        {"database name alone: a table is needed", none, name.c_str(), nullptr, {d, dbINVALID, dbINVALID, dbINVALID}},
        {"database name keeps the record", {d, kA, 1, 4}, name.c_str(), nullptr, {d, dbINVALID, dbINVALID, 4}},
        {"database and table", none, name.c_str(), "a", {d, kA, dbALL, dbINVALID}},
        {"relative name as opened", {d, kA, 1, 0}, "rel", "ab", {r, kAb, dbALL, 0}},
        {"absolute path of a relative name", {d, kA, 1, 0}, absolute.c_str(), "b", {r, kB, dbALL, 0}},
        {"unknown database", {d, kA, 0, 0}, "/no/such/database", "a", none},
        {"database id out of range", {1000, kA, 0, 0}, nullptr, "a", none},
        {"database id not open", {999, kA, 0, 0}, nullptr, "a", none},
        {"negative database id", {-5, kA, 0, 0}, nullptr, nullptr, none},
        {"unknown table keeps the database and record", {d, kA, 0, 2}, nullptr, "nosuch", {d, dbINVALID, dbINVALID, 2}},
        {"without a name dbALL is no table", {d, dbALL, dbALL, 1}, nullptr, nullptr, {d, dbINVALID, dbINVALID, 1}},
        {"table id out of range", {d, 6, dbALL, 1}, nullptr, nullptr, {d, dbINVALID, dbINVALID, 1}},
        {"negative table id", {d, -3, dbALL, 1}, nullptr, nullptr, {d, dbINVALID, dbINVALID, 1}},
        {"table id of the pointer", {d, kW, dbALL, 0}, nullptr, nullptr, {d, kW, dbALL, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dbptr got = lookup(c.from, c.database, c.table, nullptr, nullptr);
        EXPECT_TRUE(same(got, c.expected)) << show(got) << " expected " << show(c.expected);
    }
    EXPECT_EQ(registered(), "") << "lookup registers nothing";
    EXPECT_EQ(dbclose(rel), 0);
}

TEST_F(Lookup, FieldNamesInBaseTablesAndViews) {
    struct Case {
        long table;
        const char *field;
        long expected;
    } cases[] = {
        {kA, "sta", 0},
        {kA, "time", 1},
        {kA, "a.time", 1},
        {kA, "b.time", dbINVALID},   // qualified by another table
        {kA, "chan", dbINVALID},
        {kA, "dbALL", dbALL},
        {kB, "arid", 2},
        {kB, "b.chan", 0},
        // The view ab: a's sta and time (0, 1), b's chan, time and arid
        // (2, 3, 4), then the table fields a and b (5, 6).
        {kAb, "time", 1},            // the first constituent that has it
        {kAb, "a.time", 1},
        {kAb, "b.time", 3},
        {kAb, "chan", 2},
        {kAb, "b.arid", 4},
        {kAb, "a.arid", dbINVALID},
        {kAb, "a", 5},
        {kAb, "b", 6},
        {kAb, "ab.time", dbINVALID},
        {kAb, "x.time", dbINVALID},
        {kAb, "nosuch", dbINVALID},
        {kAo, "sta", 0},
        {kAo, "a", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + " " + c.field);
        Dbptr got = lookup(Dbptr{d, c.table, dbALL, 1}, nullptr, nullptr, c.field, nullptr);
        EXPECT_TRUE(same(got, Dbptr{d, c.table, c.expected, 1})) << show(got);
    }
    // The field found is the one resolution reads: b.time of row 0 is b's
    // record 1, "250.00000".
    char *location = nullptr;
    long length = 0;
    Dbptr bt = lookup(Dbptr{d, kAb, dbALL, 0}, nullptr, nullptr, "b.time", nullptr);
    ASSERT_EQ(dbresolve(bt, nullptr, nullptr, nullptr, nullptr, &location, &length), dbFIELD_LEVEL);
    EXPECT_EQ(std::string(location, length), "        250.00000");
    EXPECT_EQ(registered(), "");
}

TEST_F(Lookup, NumericFieldMustBeAValueField) {
    struct Case {
        long table, field, expected;
    } cases[] = {
        {kA, 1, 1},
        {kA, dbALL, dbALL},
        {kA, 2, dbINVALID},          // a's table field for itself
        {kA, -7, dbINVALID},
        {kAb, 4, 4},
        {kAb, 5, dbINVALID},         // the table field of a, given by number
        {kAb, 6, dbINVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + " " + std::to_string(c.field));
        Dbptr got = lookup(Dbptr{d, c.table, c.field, 0}, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(same(got, Dbptr{d, c.table, c.expected, 0})) << show(got);
    }
    // A table name resets the field before it is checked.
    Dbptr got = lookup(Dbptr{d, kAb, 6, 0}, nullptr, "a", nullptr, nullptr);
    EXPECT_TRUE(same(got, Dbptr{d, kA, dbALL, 0})) << show(got);
    EXPECT_EQ(registered(), "");
}

TEST_F(Lookup, RecordNames) {
    struct Case {
        long table;
        const char *field;
        const char *record;
        long expected;
    } cases[] = {
        {kA, nullptr, "dbNULL", dbNULL},
        {kA, nullptr, "dbALL", dbALL},
        {kA, nullptr, "dbINVALID", dbINVALID},
        {kA, nullptr, "dbSCRATCH", dbSCRATCH},
        {kA, "sta", "dbSCRATCH", dbSCRATCH},
        {kA, nullptr, "dbnull", dbINVALID},          // names compare exactly; no field to search
        {kA, "sta", "BBB", 1},
        {kA, "sta", "  CCC   ", 2},                  // blanks around the name
        {kA, "sta", "AAK", 0},
        {kA, "sta", "AA", dbINVALID},
        {kA, "sta", "ZZZ", dbINVALID},
        {kA, "time", "200.00000", 1},                // right-aligned in its field
        {kA, "time", "200", dbINVALID},              // texts, not numbers
        {kB, "arid", "2", 1},
        {kA, "nosuch", "BBB", dbINVALID},
        {kAb, "chan", "BHZ", 1},                     // through the rows' stored pointers
        {kAb, "a.sta", "AAK", 0},
        {kAb, "b.time", "150.00000", 1},
        {kAo, "sta", "AAK", 1},
        {kW, "dbALL", "x", dbINVALID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field ? c.field : "(no field)") + " " + c.record);
        Dbptr got = lookup(Dbptr{d, c.table, dbALL, 5}, nullptr, nullptr, c.field, c.record);
        EXPECT_EQ(got.database, d);
        EXPECT_EQ(got.table, c.table);
        EXPECT_EQ(got.record, c.expected) << show(got);
    }
    // Without a record name the record is kept, whatever it is.
    Dbptr got = lookup(Dbptr{d, kA, dbALL, 77}, nullptr, nullptr, "sta", "");
    EXPECT_TRUE(same(got, Dbptr{d, kA, 0, 77})) << show(got);
    EXPECT_EQ(registered(), "");
}

TEST_F(Lookup, AFieldWiderThan1023IsNotSearched) {
    // The record only fails, as for a value not found; the others are kept.
    Dbptr got = lookup(Dbptr{d, kW, dbALL, 0}, nullptr, nullptr, "wide", "x");
    EXPECT_EQ(got.database, d);
    EXPECT_EQ(got.table, kW);
    EXPECT_GE(got.field, 0);
    EXPECT_EQ(got.record, dbINVALID);
    const std::string message = take_messages();
    EXPECT_EQ(message.rfind("*stack*Unexpected failure: field size <= 1023 in file ", 0), 0u) << message;
}

}  // namespace
