// Writes through the module: refused unless the table was made for
// writing, INSERT by checked insertion, UPDATE in place with its key
// checks, DELETE refused; what was written read back with the library.
#include <gtest/gtest.h>

#include <sstream>

#include "lg/db.h"
#include "sql_fixture.h"

namespace {

using sqltest::Connection;
using sqltest::table;

// Runs SQL writes against a fresh copy of the demo database and checks both what SQLite reports
// and what the table files then hold. Each test starts with two virtual tables: origin, made with
// the write argument, and reader, which covers arrival without it. The tests of refused statements
// compare the whole file before and after, so a partial write shows up too. The connection is
// declared after the copy and is therefore closed before the copy goes away.
class Writes : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comparing the error text instead of the code makes a failure print SQLite's message. The
        // ASSERT keeps the test body from running without its tables.
        ASSERT_EQ(sql.run("CREATE VIRTUAL TABLE origin USING lg('" + demo.db() + "', origin, write)").error, "");
        ASSERT_EQ(sql.run("CREATE VIRTUAL TABLE reader USING lg('" + demo.db() + "', arrival)").error, "");
    }
    // The lines of a table file, read afresh.
    std::string line(const char *table, int n) {
        const std::string text = lgtest::read_file(demo.dir().file(std::string("demo.") + table));
        size_t at = 0;
        // Counts lines from 0, like record numbers: n = 1 starts just after the first newline. The
        // file must have more than n lines, since a failed find would wrap at back to 0.
        for (int i = 0; i < n; i++) at = text.find('\n', at) + 1;
        return text.substr(at, text.find('\n', at) - at);
    }
    lgtest::DemoCopy demo;
    Connection sql;
};

TEST_F(Writes, RefusedWithoutTheWriteArgument) {
    const std::string before = lgtest::read_file(demo.dir().file("demo.arrival"));
    for (const char *statement :
         {"INSERT INTO reader(sta, time) VALUES ('NEW', 1.5)", "UPDATE reader SET iphase = 'S' WHERE arid = 1",
          "DELETE FROM reader WHERE arid = 1"}) {
        sqltest::Result r = sql.run(statement);
        EXPECT_EQ(r.code, SQLITE_READONLY) << statement;
        // The message names arrival, the table in the database, although the statements address it
        // as reader.
        EXPECT_EQ(r.error, "table arrival was made for reading: make it with lg(" + demo.db() +
                               ", arrival, write) to change it");
    }
    EXPECT_EQ(lgtest::read_file(demo.dir().file("demo.arrival")), before);
}

TEST_F(Writes, InsertDrawsTheNullIdAndStoresTheValues) {
    EXPECT_EQ(sql.run("INSERT INTO origin(lat, lon, depth, time, jdate, auth, mb) "
                      "VALUES (1.5, -2.25, 10, '2024-01-02 03:04:05.5', 2024002, 'sql', NULL)")
                  .error,
              "");
    // Rowids are record numbers from 0, so the 12 origins of the demo are 0 to 11 and the new one
    // is 12.
    EXPECT_EQ(sql.one("SELECT last_insert_rowid()"), "12");
    // orid was left out of the INSERT and comes back as 13. The time text has become epoch
    // seconds: 1704067200 for 2024-01-01, plus 86400 for one day, plus 11045.5 for 03:04:05.5.
    EXPECT_EQ(sql.rows("SELECT orid, lat, lon, depth, time, jdate, auth, mb FROM origin WHERE rowid = 12"),
              table({{"13", "1.5", "-2.25", "10.0", "1704164645.5", "2024002", "sql", "NULL"}}));
    // As the library stores them: the schema's formats, the null values.
    Dbptr db{};
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
    db = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    db.record = 12;
    long orid = 0;
    double lat = 0, mb = 0;
    char auth[32] = "";
    ASSERT_EQ(dbgetv(db, nullptr, "orid", &orid, "lat", &lat, "mb", &mb, "auth", auth, nullptr), 0);
    EXPECT_EQ(orid, 13);
    EXPECT_EQ(lat, 1.5);
    // SQL NULL went into the file as the null value of mb, which the library hands back as a plain
    // number.
    EXPECT_EQ(mb, -999.0);
    EXPECT_STREQ(auth, "sql");
    // lat and lon take 9 characters each with a blank between them, hence the first 19.
    EXPECT_EQ(line("origin", 12).substr(0, 19), "   1.5000   -2.2500");
    // The id was drawn from lastid, which now holds it.
    std::istringstream lastid(line("lastid", 3));
    std::string name;
    long value = 0;
    lastid >> name >> value;
    EXPECT_EQ(name + " " + std::to_string(value), "orid 13");
}

TEST_F(Writes, InsertThatRepeatsARecordAddsNothing) {
    sql.rows("INSERT INTO origin(lat, lon, depth, time, auth) VALUES (1, 2, 3, 4, 'a')");
    // The first INSERT drew orid 13, so giving 13 here repeats the whole record. That must
    // succeed, as rows fails the test on an error, and still point last_insert_rowid at record 12.
    sql.rows("INSERT INTO origin(lat, lon, depth, time, auth, orid) VALUES (1, 2, 3, 4, 'a', 13)");
    EXPECT_EQ(sql.one("SELECT last_insert_rowid()"), "12");
    EXPECT_EQ(sql.one("SELECT count(*) FROM origin"), "13");
}

TEST_F(Writes, InsertKeyConflictCarriesTheLibraryMessage) {
    const std::string before = lgtest::read_file(demo.dir().file("demo.origin"));
    // The primary key (lat lon depth time) of record #0, with another author
    // (the null orid does not count: it is drawn only for a record added).
    sqltest::Result r = sql.run(
        "INSERT INTO origin(lat, lon, depth, time, auth) "
        "SELECT lat, lon, depth, time, 'other' FROM origin WHERE rowid = 0");
    EXPECT_EQ(r.code, SQLITE_CONSTRAINT);
    // Two parts are looked for: the record in conflict, and further down the library's own account
    // of which field differs.
    EXPECT_NE(r.error.find("conflict with record #0 of origin: Couldn't add a new record to table"), std::string::npos)
        << r.error;
    EXPECT_NE(r.error.find("matched the primary key of record #0, but field 'auth' is different"), std::string::npos)
        << r.error;
    EXPECT_EQ(lgtest::read_file(demo.dir().file("demo.origin")), before);
}

TEST_F(Writes, ValuesThatDoNotFitAreRefused) {
    // Each statement breaks one rule. With the four decimals of lat, 123456789 would need 14
    // characters where 9 fit, and 'a very long author' has 18 where auth holds 15. Numbers and
    // texts that don't fit are refused, not cut or rounded.
    struct Case {
        const char *statement, *message;
    } cases[] = {
        {"INSERT INTO origin(lat, lon, depth, time) VALUES (123456789, 0, 0, 0)",
         "does not fit the 9 characters of field lat"},
        {"INSERT INTO origin(lat, lon, depth, time) VALUES ('north', 0, 0, 0)",
         "field lat takes a number, not 'north'"},
        {"INSERT INTO origin(lat, lon, depth, time, nass) VALUES (0, 0, 0, 0, 2.5)",
         "field nass takes a whole number, not 2.5"},
        {"INSERT INTO origin(lat, lon, depth, time, auth) VALUES (0, 0, 0, 0, 'a very long author')",
         "'a very long author' is wider than the 15 characters of field auth"},
        {"INSERT INTO origin(lat, lon, depth, time, auth) VALUES (0, 0, 0, 0, x'00')", "field auth takes no blob"},
        {"INSERT INTO origin(rowid, lat, lon, depth, time) VALUES (40, 0, 0, 0, 0)", "give no rowid"},
        {"UPDATE origin SET rowid = 40 WHERE rowid = 1", "can't be changed"},
        {"UPDATE origin SET time = 'not a time' WHERE rowid = 1", "field time takes a number, not 'not a time'"},
    };
    const std::string before = lgtest::read_file(demo.dir().file("demo.origin"));
    for (const Case &c : cases) {
        sqltest::Result r = sql.run(c.statement);
        EXPECT_NE(r.code, SQLITE_OK) << c.statement;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.statement << ": " << r.error;
    }
    // One comparison after the loop covers all the cases, as none of them may leave a trace.
    EXPECT_EQ(lgtest::read_file(demo.dir().file("demo.origin")), before);
}

TEST_F(Writes, UpdateWritesTheChangedFieldsInPlace) {
    // A neighbouring record, kept to show that the update of record 1 (orid 2) leaves the others
    // alone.
    const std::string other = line("origin", 3);
    EXPECT_EQ(sql.run("UPDATE origin SET mb = 4.25, auth = 'revised', ml = NULL WHERE orid = 2").error, "");
    EXPECT_EQ(sql.rows("SELECT rowid, mb, auth, ml FROM origin WHERE orid = 2"),
              table({{"1", "4.25", "revised", "NULL"}}));
    EXPECT_EQ(line("origin", 3), other);
    EXPECT_NE(line("origin", 1).find("    4.25 "), std::string::npos) << line("origin", 1);
    // Setting a value to what it is changes nothing in the file.
    const std::string file = lgtest::read_file(demo.dir().file("demo.origin"));
    // Without WHERE this goes through all the records, so it also covers reading null fields as
    // NULL and setting them to NULL again.
    EXPECT_EQ(sql.run("UPDATE origin SET mb = mb, auth = auth").error, "");
    EXPECT_EQ(lgtest::read_file(demo.dir().file("demo.origin")), file);
}

// A key field changed: the record as it would become may match no other.
TEST_F(Writes, UpdateChecksTheKeysItChanges) {
    const std::string before = lgtest::read_file(demo.dir().file("demo.origin"));
    // orid 1 belongs to record #0 and orid 5 to record #4, so the change would give two records
    // the same alternate key.
    sqltest::Result r = sql.run("UPDATE origin SET orid = 1 WHERE orid = 5");
    EXPECT_EQ(r.code, SQLITE_CONSTRAINT);
    EXPECT_EQ(r.error, "conflict with record #0 of origin: record #4 would match it on the alternate key (orid)");
    // Copies the four primary key fields of record #0 but leaves orid at 5, so that only the
    // primary key can conflict.
    r = sql.run(
        "UPDATE origin SET (lat, lon, depth, time) = (SELECT lat, lon, depth, time FROM origin WHERE orid = 1) "
        "WHERE orid = 5");
    EXPECT_EQ(r.error,
              "conflict with record #0 of origin: record #4 would match it on the primary key (lat lon depth time)");
    r = sql.run("UPDATE origin SET orid = NULL WHERE orid = 5");
    EXPECT_EQ(r.error, "record #4 of origin would have a null alternate key (orid)");
    // One null field is enough: lon, depth and time keep their values, yet the update is refused
    // and the message names the whole key.
    r = sql.run("UPDATE origin SET lat = NULL WHERE orid = 5");
    EXPECT_EQ(r.error, "record #4 of origin would have a null primary key (lat lon depth time)");
    EXPECT_EQ(lgtest::read_file(demo.dir().file("demo.origin")), before);
    // A new key of its own is taken, and searched by at once.
    EXPECT_EQ(sql.run("UPDATE origin SET orid = 500 WHERE orid = 5").error, "");
    EXPECT_EQ(sql.rows("SELECT rowid FROM origin WHERE orid = 500"), table({{"4"}}));
    // The old key must find nothing: a lookup still working from the earlier value would return
    // record 4 here.
    EXPECT_EQ(sql.rows("SELECT rowid FROM origin WHERE orid = 5"), table({}));
}

TEST_F(Writes, DeleteRefusedSayingWhatToUse) {
    const std::string before = lgtest::read_file(demo.dir().file("demo.origin"));
    sqltest::Result r = sql.run("DELETE FROM origin WHERE orid = 3");
    // SQLITE_CONSTRAINT, not the SQLITE_READONLY that reader gives: origin was made for writing,
    // and DELETE is refused all the same. A rowid is the record's place in the file, so taking a
    // record out would renumber those after it.
    EXPECT_EQ(r.code, SQLITE_CONSTRAINT);
    EXPECT_NE(r.error.find("DELETE is not done on origin: its rowids are record numbers"), std::string::npos)
        << r.error;
    // The message must also name the commands to use instead.
    EXPECT_NE(r.error.find("dbmark and then dbcrunch"), std::string::npos) << r.error;
    EXPECT_EQ(lgtest::read_file(demo.dir().file("demo.origin")), before);
}

}  // namespace
