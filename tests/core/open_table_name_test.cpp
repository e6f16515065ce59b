// Opening "database.table" names on a css3.0 database: the record count of
// the table as the result, the pointer at table level, tables of a database
// already held, and a "." in the directory part only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core_fixture.h"
#include "css_database.h"

namespace {

using lgtest::CssDatabase;
using lgtest::take_messages;

class OpenTableName : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }

    // n copies of the arrival null record in dir/<database>.arrival, made
    // with a database opened only for that.
    void write_arrivals(const std::string &database, int n) {
        CssDatabase proto(dir, "proto");
        ASSERT_EQ(proto.open("r"), 0) << take_messages();
        Dbptr null = proto.table("arrival");
        null.record = dbNULL;
        char *location = nullptr;
        long length = 0;
        ASSERT_EQ(dbresolve(null, nullptr, nullptr, nullptr, nullptr, &location, &length), dbRECORD_LEVEL);
        std::string records;
        for (int i = 0; i < n; i++) records.append(location, length);
        lgtest::write_file(dir.file(database + ".arrival"), records);
    }

    lgtest::TempDir dir;
};

TEST_F(OpenTableName, DatabaseDotTableGivesTheRecordCount) {
    CssDatabase css(dir, "db");
    write_arrivals("db", 4);
    std::string name = dir.file("db.arrival");
    Dbptr db;
    EXPECT_EQ(dbopen_database(name.data(), const_cast<char *>("r"), &db), 4) << take_messages();
    ASSERT_GE(db.database, 0);
    Database *database = Database_List[db.database];
    EXPECT_STREQ(database->name, css.name().c_str());
    auto *arrival = static_cast<Relation *>(getarr(database->schema->rels_root, "arrival"));
    EXPECT_EQ(db.table, arrival->id);
    EXPECT_EQ(db.field, dbALL);
    EXPECT_EQ(db.record, dbALL);

    // dbopen_table: a plain name is a table of the database in *dbp.
    Dbptr held = db;
    EXPECT_EQ(dbopen_table(const_cast<char *>("site"), const_cast<char *>("r"), &held), 3);
    auto *site = static_cast<Relation *>(getarr(database->schema->rels_root, "site"));
    EXPECT_EQ(held.database, db.database);
    EXPECT_EQ(held.table, site->id);
    // A table with no file counts no records.
    EXPECT_EQ(dbopen_table(const_cast<char *>("origin"), const_cast<char *>("r"), &held), 0);
    // And a dotted name opens (here: shares) the database.
    Dbptr other;
    EXPECT_EQ(dbopen_table(name.data(), const_cast<char *>("r"), &other), 4);
    EXPECT_EQ(other.database, db.database);
    EXPECT_EQ(other.table, arrival->id);
    EXPECT_EQ(take_messages(), "");
    EXPECT_EQ(dbclose(db), 0);
}

TEST_F(OpenTableName, OnlyTheBaseNameIsSplit) {
    ASSERT_EQ(mkdir(dir.file("dir.old").c_str(), 0755), 0);
    lgtest::write_file(dir.file("dir.old/tiny"), "Attribute sta String (6) ;\nRelation site Fields ( sta ) ;\n");
    lgtest::write_file(dir.file("dir.old/db"), "tiny\n");
    lgtest::write_file(dir.file("dir.old/db.site"), "AAK   \nBBB   \n");
    Dbptr db;
    std::string database = dir.file("dir.old/db");
    EXPECT_EQ(dbopen_database(database.data(), const_cast<char *>("r"), &db), 0) << take_messages();
    EXPECT_EQ(db.table, dbALL);
    std::string table = dir.file("dir.old/db.site");
    Dbptr t;
    EXPECT_EQ(dbopen_database(table.data(), const_cast<char *>("r"), &t), 2) << take_messages();
    EXPECT_EQ(t.database, db.database);
    EXPECT_EQ(t.table, 0);
    EXPECT_EQ(dbclose(db), 0);
}

}  // namespace
