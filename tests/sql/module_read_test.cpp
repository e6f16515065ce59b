// Reading tables through the module: the columns the schema gives, each
// type and its null value, rowids as record numbers, appends of another
// process, and the module's arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lg/db.h"
#include "sql_fixture.h"

namespace {

using sqltest::Connection;
using sqltest::table;

// Runs SQL on tables of the lg module and compares the rows, returned as text, with expected ones.
// The fixture builds a database and a connection anew for each test and creates the virtual table
// sample in SetUp, so a test may rewrite or extend the table's file afterwards and see what the
// next query reads. The ModuleArgs and ModuleAttach tests do without the fixture, because there
// the creating statement or the lg_attach call is itself under test.
class ModuleRead : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test's body from running, so no test queries a table that
        // was not made.
        ASSERT_EQ(sql.run("CREATE VIRTUAL TABLE sample USING lg('" + types.db() + "', sample)").error, "");
    }
    // Declared before sql and so destroyed after it: the connection is gone before the database it
    // reads.
    sqltest::TypesDatabase types;
    Connection sql;
};

TEST_F(ModuleRead, ColumnsCarryTheSchemaNamesAndTypes) {
    EXPECT_EQ(sql.rows("SELECT name, type FROM pragma_table_info('sample')"),
              table({{"count", "INTEGER"}, {"amp", "REAL"}, {"when", "REAL"}, {"day", "INTEGER"}, {"label", "TEXT"}}));
}

// Record 1 is null in every field, while record 2 holds zeros that must stay values. The column
// when is quoted because WHEN is an SQL keyword.
TEST_F(ModuleRead, EveryTypeAndItsNull) {
    EXPECT_EQ(
        sql.rows("SELECT rowid, typeof(count), count, typeof(amp), amp, typeof(\"when\"), \"when\", typeof(day), "
                 "day, typeof(label), label FROM sample"),
        table({{"0", "integer", "42", "real", "12.5", "real", "1704067200.25", "integer", "2024001", "text", "abc"},
               {"1", "null", "NULL", "null", "NULL", "null", "NULL", "null", "NULL", "null", "NULL"},
               {"2", "integer", "0", "real", "0.0", "real", "0.0", "integer", "1970001", "text", "x-y"}}));
}

TEST_F(ModuleRead, SelectStarShowsTheFieldsInSchemaOrder) {
    EXPECT_EQ(sql.rows("SELECT * FROM sample WHERE rowid = 0"),
              table({{"42", "12.5", "1704067200.25", "2024001", "abc"}}));
}

// A field is null when its bytes are the null record's: a value that reads
// as the same number but is written otherwise is a value.
TEST_F(ModuleRead, NullIsTheNullTextExactly) {
    char row[80];
    // Both count and day hold -1, but count is right-aligned and comes back null, while day is
    // left-aligned and comes back as the value -1.
    std::snprintf(row, sizeof row, "%8s %10s %17s %-8s %-6s\n", "-1", "-999.0", "-9999999999.999", "-1", "-");
    lgtest::write_file(types.dir().file("types.sample"), row);
    EXPECT_EQ(sql.rows("SELECT count IS NULL, amp, \"when\", day, label IS NULL FROM sample"),
              table({{"1", "-999.0", "-9999999999.999", "-1", "1"}}));
}

// An Integer cell is what the library reads from the field's text (atol
// of it), however the text was written.
TEST_F(ModuleRead, IntegerCellsReadAsTheLibraryReadsThem) {
    struct Case {
        const char *text;  // the 8 bytes of count
        long value;
    };
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is no digit: "42abc" gives 42, "1 2" gives 1, and "- 42" gives 0 since a space follows the
    // sign.
    const Case cases[] = {
        {"      42", 42}, {"-0000042", -42}, {"+42     ", 42},    {"42abc   ", 42}, {"  \t   42", 42},
        {"\v     -7", -7}, {"  - 42  ", 0},  {"        ", 0},     {"x42     ", 0},  {"99999999", 99999999},
        {"-       ", 0},   {"      -0", 0},   {"   1 2  ", 1},
    };
    std::string file;
    for (const Case &c : cases) {
        char row[80];
        // The width pads and the precision cuts count to exactly 8 bytes, so the fields after it
        // keep their places.
        std::snprintf(row, sizeof row, "%-8.8s %10s %17s %-8s %-6s\n", c.text, "1.0", "0.0", "2024001", "a");
        file += row;
    }
    lgtest::write_file(types.dir().file("types.sample"), file);
    const sqltest::Rows rows = sql.rows("SELECT rowid, count FROM sample ORDER BY rowid");
    // Fatal, because the loop below indexes rows by case number.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].text);
        Dbvalue read{};
        // Each expected value is checked against the library's own conversion as well as the
        // module's cell, so the two cannot drift apart unnoticed.
        ASSERT_EQ(dbd2c(const_cast<char *>(cases[i].text), 8, &read, dbINTEGER), 0);
        EXPECT_EQ(read.i, cases[i].value);
        EXPECT_EQ(rows[i][1], std::to_string(cases[i].value));
    }
    // Searched by value, the same records.
    EXPECT_EQ(sql.rows("SELECT rowid FROM sample WHERE count = 42 ORDER BY rowid"),
              table({{"0"}, {"2"}, {"3"}, {"4"}}));
}

TEST_F(ModuleRead, RowidsAreRecordNumbers) {
    // The range runs past the last record, number 2, and simply ends there.
    EXPECT_EQ(sql.rows("SELECT rowid, label FROM sample WHERE rowid BETWEEN 1 AND 5 ORDER BY rowid"),
              table({{"1", "NULL"}, {"2", "x-y"}}));
    EXPECT_EQ(sql.rows("SELECT label FROM sample WHERE rowid = 2"), table({{"x-y"}}));
    // Numbers beyond the end or below zero match nothing and raise no error.
    EXPECT_EQ(sql.rows("SELECT count(*) FROM sample WHERE rowid = 7 OR rowid < 0"), table({{"0"}}));
}

TEST_F(ModuleRead, AppendsOfAnotherProcessAreSeenAtTheNextQuery) {
    // Counting first makes this connection read the table at its old size, so the later queries
    // must notice the growth.
    EXPECT_EQ(sql.one("SELECT count(*) FROM sample"), "3");
    // lgdb is another process with a registry of its own.
    const std::string add = std::string(LG_TEST_LGDB) + " add '" + types.db() + ".sample' count=7 label=new >/dev/null";
    // std::system returns once the command has ended, so the record is in the file before the next
    // query. With three records before it, the new one gets rowid 3.
    ASSERT_EQ(std::system(add.c_str()), 0);
    EXPECT_EQ(sql.rows("SELECT rowid, count, label FROM sample WHERE rowid = 3"), table({{"3", "7", "new"}}));
    EXPECT_EQ(sql.one("SELECT count(*) FROM sample"), "4");
}

TEST(ModuleArgs, DatabaseAndTableQuotedOrBare) {
    sqltest::TypesDatabase types;
    Connection sql;
    const std::string db = types.db();
    for (const std::string &args : {"'" + db + "', sample", "\"" + db + "\", 'sample'", "'" + db + "', [sample]",
                                    "'" + db + "', sample, write", "'" + db + "', sample, 'WRITE'"}) {
        // A new connection for each form leaves the name t free to be created again.
        Connection c;
        ASSERT_EQ(c.run("CREATE VIRTUAL TABLE t USING lg(" + args + ")").error, "") << args;
        EXPECT_EQ(c.one("SELECT count(*) FROM t"), "3") << args;
    }
    // A path with a quote in it, doubled in the SQL text.
    lgtest::write_file(types.dir().file("it's"), "sqltypes\n");
    // The same records under the new name, so the query below can expect the label of record 2.
    lgtest::write_file(types.dir().file("it's.sample"), lgtest::read_file(types.dir().file("types.sample")));
    // This is the SQL spelling of the path, not a file that exists: inside the literal, two quotes
    // stand for one, and the module receives the name ending in it's.
    std::string quoted = types.dir().file("it''s");
    ASSERT_EQ(sql.run("CREATE VIRTUAL TABLE q USING lg('" + quoted + "', sample)").error, "");
    EXPECT_EQ(sql.one("SELECT label FROM q WHERE rowid = 2"), "x-y");
}

TEST(ModuleArgs, RefusedWithWhy) {
    sqltest::TypesDatabase types;
    const std::string db = types.db();
    struct Case {
        std::string args, message;
    } cases[] = {
        {"'" + db + "'", "lg takes (DATABASE, TABLE) or (DATABASE, TABLE, write)"},
        {"'" + db + "', sample, write, more", "lg takes (DATABASE, TABLE) or (DATABASE, TABLE, write)"},
        {"'" + db + "', sample, append", "not 'append'"},
        {"'" + db + "', nosuch", "database " + db + " has no table nosuch"},
        {"'', sample", "may not be empty"},
    };
    for (const Case &c : cases) {
        Connection sql;
        sqltest::Result r = sql.run("CREATE VIRTUAL TABLE t USING lg(" + c.args + ")");
        EXPECT_NE(r.code, SQLITE_OK) << c.args;
        // Only a part of the message is compared, so text around it may differ.
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.args << ": " << r.error;
    }
}

TEST(ModuleAttach, EveryTableWithAFileUnderItsName) {
    lgtest::DemoCopy demo;
    Connection sql;
    // The result is the number of tables, the same eight that the next query lists by name.
    EXPECT_EQ(sql.one("SELECT lg_attach('" + demo.db() + "')"), "8");
    EXPECT_EQ(sql.rows("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
              table({{"arrival"}, {"assoc"}, {"event"}, {"lastid"}, {"origin"}, {"site"}, {"sitechan"}, {"wfdisc"}}));
    EXPECT_EQ(sql.one("SELECT count(*) FROM arrival JOIN assoc USING (arid)"), "120");
    // Again: the tables made before are left, and counted.
    EXPECT_EQ(sql.one("SELECT lg_attach('" + demo.db() + "')"), "8");
    // The missing database must fail the statement itself, not return a count of 0.
    sqltest::Result r = sql.run("SELECT lg_attach('" + demo.dir().file("nothing/here") + "')");
    EXPECT_NE(r.code, SQLITE_OK);
    EXPECT_NE(r.error.find("no database at " + demo.dir().file("nothing/here") + ": no descriptor and no table files"),
              std::string::npos)
        << r.error;
}

TEST(ModuleAttach, WithWriteEveryTableOfTheSchema) {
    lgtest::DemoCopy demo;
    Connection sql;
    // With 'write' the count also takes in tables that have no file yet. One of them is netmag,
    // absent from the eight above, which reads as empty.
    const long tables = std::stol(sql.one("SELECT lg_attach('" + demo.db() + "', 'write')"));
    EXPECT_GT(tables, 8);
    EXPECT_EQ(sql.one("SELECT count(*) FROM netmag"), "0");
    EXPECT_EQ(sql.run("SELECT lg_attach('" + demo.db() + "', 'append')").error,
              "lg_attach takes (DATABASE) or (DATABASE, 'write')");
}

}  // namespace
