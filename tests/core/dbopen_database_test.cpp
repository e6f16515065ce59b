// Opening by names that may carry a table: a "." only in the directory
// part names a database, a "." in the base name splits off a table, and
// the failures of either part are named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core_fixture.h"

namespace {

using lgtest::ScopedEnv;
using lgtest::take_messages;
using std::nullopt;

class OpenByName : public ::testing::Test {
  protected:
    void SetUp() override {
        elog_clear_register(0);
        ASSERT_EQ(mkdir(dir.file("dir.old").c_str(), 0755), 0);
        lgtest::write_file(dir.file("dir.old/tiny"), "Attribute sta String (6) ;\nRelation site Fields ( sta ) ;\n");
        lgtest::write_file(dir.file("dir.old/db"), "tiny\n");
    }
    lgtest::TempDir dir;
    ScopedEnv schema_default{"SCHEMA_DEFAULT", nullopt};
    ScopedEnv locks{"DBLOCKS", nullopt};
};

TEST_F(OpenByName, DotInTheDirectoryOnlyOpensTheDatabase) {
    std::string name = dir.file("dir.old/db");
    Dbptr db;
    EXPECT_EQ(dbopen_database(name.data(), const_cast<char *>("r"), &db), 0) << take_messages();
    ASSERT_GE(db.database, 0);
    EXPECT_EQ(db.table, dbALL);
    EXPECT_STREQ(Database_List[db.database]->name, name.c_str());
    EXPECT_EQ(dbclose(db), 0);
}

TEST_F(OpenByName, FailingDatabaseIsRefused) {
    std::string name = dir.file("dir.old/db");
    Dbptr db{1, 2, 3, 4};
    EXPECT_EQ(dbopen_database(name.data(), const_cast<char *>("w"), &db), dbINVALID);
    EXPECT_EQ(take_messages(), "Invalid open flag : 'w'\n");
    EXPECT_EQ(db.database, dbINVALID);

    // The database part of a dotted name fails: its schema is nowhere.
    ScopedEnv s("SCHEMA_DEFAULT", std::string("nosuchschema"));
    std::string dotted = dir.file("missing.site");
    EXPECT_EQ(dbopen_database(dotted.data(), const_cast<char *>("r"), &db), dbINVALID);
    char *last = elog_string(1);
    std::string expected = "Can't open database " + dir.file("missing") + "\n\t";
    EXPECT_EQ(std::string(last).substr(0, expected.size()), expected);
    free(last);
    EXPECT_EQ(db.database, dbINVALID);
    take_messages();
}

TEST_F(OpenByName, UnknownTableIsRefusedAndTheDatabaseStaysOpen) {
    std::string name = dir.file("dir.old/db.nosuch");
    Dbptr db;
    EXPECT_EQ(dbopen_database(name.data(), const_cast<char *>("r"), &db), dbINVALID);
    char *last = elog_string(1);
    EXPECT_STREQ(last, "Can't open table nosuch\n");
    free(last);
    take_messages();

    // dbopen_table: a plain name is a table of the database in *dbp, which
    // stays as it was when the table is unknown.
    Dbptr held;
    std::string dbname = dir.file("dir.old/db");
    ASSERT_EQ(dbopen(dbname.data(), const_cast<char *>("r"), &held), 0);
    Dbptr in = held;
    EXPECT_EQ(dbopen_table(const_cast<char *>("nosuch"), const_cast<char *>("r"), &in), dbINVALID);
    last = elog_string(1);
    EXPECT_STREQ(last, "Can't open table nosuch\n");
    free(last);
    EXPECT_EQ(in.database, held.database);
    EXPECT_EQ(in.table, dbALL);
    EXPECT_EQ(dbopen_table(name.data(), const_cast<char *>("r"), &in), dbINVALID);
    EXPECT_EQ(in.database, held.database);
    take_messages();
    EXPECT_EQ(dbclose(held), 0);
}

}  // namespace
