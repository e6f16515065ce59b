// The properties dbset changes: the default schema, the index refresh of
// dbmatches, and the texts of relations added at run time.
#include "access_fixture.h"

namespace {

using lgtest::take_messages;

// Checks dbset by reading each property back through dbquery, default_schema() or the global
// Db_dbmatches_update_index. The default schema name and the refresh flag belong to the whole
// process and are set through dbinvalid(), so a test that changes one saves it first and restores
// it at the end. Relation texts belong to an open database and need a pointer to a table.
class Dbset : public accesstest::AccessTest {};

TEST_F(Dbset, TheDefaultSchemaName) {
    char *before = nullptr;
    ASSERT_EQ(dbquery(dbinvalid(), dbSCHEMA_DEFAULT, &before), 0);
    // Copied into a string so that the restore below does not depend on what dbset does with the
    // storage behind the returned pointer.
    const std::string saved = before;
    ASSERT_EQ(dbset(dbinvalid(), dbSCHEMA_DEFAULT, const_cast<char *>("access")), 0);
    char *now = nullptr;
    dbquery(dbinvalid(), dbSCHEMA_DEFAULT, &now);
    EXPECT_STREQ(now, "access");
    EXPECT_STREQ(default_schema(), "access");
    ASSERT_EQ(dbset(dbinvalid(), dbSCHEMA_DEFAULT, const_cast<char *>(saved.c_str())), 0);
    EXPECT_STREQ(default_schema(), saved.c_str());
}

TEST_F(Dbset, TheIndexRefreshOfDbmatches) {
    const int saved = Db_dbmatches_update_index;
    int on = 1;
    EXPECT_EQ(dbset(dbinvalid(), dbDBMATCHES_UPDATE_INDEX, &on), 0);
    // The flag is passed by address and kept as 0 or -1: the 1 in "on" becomes -1, and a null
    // pointer below gives 0.
    EXPECT_EQ(Db_dbmatches_update_index, -1);
    EXPECT_EQ(dbset(dbinvalid(), dbDBMATCHES_UPDATE_INDEX, nullptr), 0);
    EXPECT_EQ(Db_dbmatches_update_index, 0);
    Db_dbmatches_update_index = saved;
}

TEST_F(Dbset, TextsOfARelationAddedAtRunTime) {
    Dbptr db = open("r");
    // The relation starts with a description but no detail, so the two calls below cover replacing
    // a text and supplying a first one.
    ASSERT_EQ(dbcompile(db, const_cast<char *>("Relation later Fields ( sta value ) Description ( \"old\" ) ;")), 0)
        << take_messages();
    Dbptr later = table(db, "later");
    EXPECT_EQ(dbset(later, dbTABLE_DESCRIPTION, const_cast<char *>("readings kept for later")), 0);
    EXPECT_EQ(dbset(later, dbTABLE_DETAIL, const_cast<char *>("a longer text")), 0);
    char *text = nullptr;
    ASSERT_EQ(dbquery(later, dbTABLE_DESCRIPTION, &text), 0);
    EXPECT_STREQ(text, "readings kept for later");
    ASSERT_EQ(dbquery(later, dbTABLE_DETAIL, &text), 0);
    EXPECT_STREQ(text, "a longer text");

    // The schema file's relations keep their texts.
    Dbptr reading = table(db, "reading");
    EXPECT_EQ(dbset(reading, dbTABLE_DESCRIPTION, const_cast<char *>("x")), dbINVALID);
    // A pointer that names no table changes nothing.
    EXPECT_EQ(dbset(Dbptr{db.database, dbALL, dbALL, dbALL}, dbTABLE_DETAIL, const_cast<char *>("x")), 0);
    // A record number makes this no longer a pointer to the table as a whole. The call still
    // returns 0, so only reading the detail back shows that nothing changed.
    EXPECT_EQ(dbset(with_record(later, 0), dbTABLE_DETAIL, const_cast<char *>("x")), 0);
    ASSERT_EQ(dbquery(later, dbTABLE_DETAIL, &text), 0);
    EXPECT_STREQ(text, "a longer text");
}

TEST_F(Dbset, AnUnknownCodeIsRefusedAndChangesNothing) {
    Dbptr db = open("r+");
    const Dbptr reading = table(db, "reading");
    char *before = nullptr;
    ASSERT_EQ(dbquery(dbinvalid(), dbSCHEMA_DEFAULT, &before), 0);
    const std::string schema = before;
    const int refresh = Db_dbmatches_update_index;
    // A query code, a code of no kind, and a table pointer with either.
    const struct {
        Dbptr db;
        int code;
    } cases[] = {{dbinvalid(), dbRECORD_COUNT}, {dbinvalid(), 12345}, {reading, dbRECORD_COUNT}, {reading, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Empties the register, so the comparison below sees only what this call logs.
        take_messages();
        EXPECT_EQ(dbset(c.db, c.code, const_cast<char *>("x")), dbINVALID);
        EXPECT_EQ(take_messages(), "invalid code " + std::to_string(c.code) + " inside dbset\n");
    }
    char *after = nullptr;
    dbquery(dbinvalid(), dbSCHEMA_DEFAULT, &after);
    EXPECT_EQ(after, schema);
    EXPECT_EQ(Db_dbmatches_update_index, refresh);
}

}  // namespace
