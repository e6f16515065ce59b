// Release through pointers: freeing a view gives its id and names back,
// closing takes the database out of the registry, release reports failed
// closes but completes; and rows seen as arrays of pointers (dbref, dbsize).
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"
#include "schema/p_schema.h"

namespace {

using lgtest::HandmadeDatabase;
using lgtest::take_messages;

// The register is cleared before each test because several tests compare its whole text.
class Release : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    lgtest::TempDir dir;
};

// Scans the list by content, since the caller's string is a different pointer from the stored one.
bool alltables_holds(Schema *schema, const char *name) {
    for (long i = 0; i < maxtbl(schema->alltables); i++) {
        if (std::strcmp(static_cast<char *>(gettbl(schema->alltables, i)), name) == 0) return true;
    }
    return false;
}

TEST_F(Release, FreeingAViewEmptiesItsSlotsAndNames) {
    HandmadeDatabase db(dir);
    Schema *schema = db.schema();
    Attribute *sta = static_cast<Attribute *>(getarr(schema->attrs_root, "sta"));
    ASSERT_EQ(maxtbl(sta->relations), 1);

    // The pointer also names a field and a record, yet the whole view is released.
    EXPECT_EQ(dbfree(db.ptr(HandmadeDatabase::kBoth, 3, 1)), 0);
    // The slots are emptied, not removed, so the ids of the other relations do not shift. The name
    // slot holds the shared db_nullstr, compared here by address.
    EXPECT_EQ(gettbl(schema->rels_tbl, 2), nullptr);
    EXPECT_EQ(gettbl(db.database()->tables_tbl, 2), nullptr);
    EXPECT_EQ(gettbl(schema->relnames_tbl, 2), db_nullstr);
    EXPECT_EQ(getarr(schema->rels_root, "both"), nullptr);
    EXPECT_FALSE(alltables_holds(schema, "both"));
    EXPECT_EQ(dbnext_free_relation_id(schema), 2);  // the next relation added takes the id back
    EXPECT_TRUE(alltables_holds(schema, "site"));
    EXPECT_TRUE(alltables_holds(schema, "chan"));
    // The view's copied fields never registered it as a user of sta.
    EXPECT_EQ(maxtbl(sta->relations), 1);

    // Id 2 is still within the table's range but its slot is empty, which gives the "relation was
    // closed" wording instead of the plain one for an id such as 7.
    EXPECT_EQ(dbresolve(db.ptr(2, dbALL, dbALL), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              dbINVALID);
    EXPECT_EQ(take_messages(), "Bad table id 2 (relation was closed) in db pointer\n");
    EXPECT_EQ(dbfree(db.ptr(2, dbALL, dbALL)), dbINVALID);
    take_messages();

    // The base tables are untouched.
    char *location = nullptr;
    EXPECT_EQ(dbresolve(db.ptr(0, 0, 1), nullptr, nullptr, nullptr, nullptr, &location, nullptr),
              dbFIELD_LEVEL);
    // The location points into a fixed-width record with no terminator after the value, so the
    // length is given.
    EXPECT_EQ(std::string(location, 3), "BBB");
    EXPECT_EQ(db.close(), 0);
}

TEST_F(Release, FreeingABaseTableDropsItsNameFromItsAttributes) {
    HandmadeDatabase db(dir);
    // The attribute lists the relations that use it. Only chan uses this one, so the count goes
    // from 1 to 0.
    Attribute *chan = static_cast<Attribute *>(getarr(db.schema()->attrs_root, "chan"));
    ASSERT_EQ(maxtbl(chan->relations), 1);
    EXPECT_EQ(dbfree(db.ptr(HandmadeDatabase::kChan, dbALL, dbALL)), 0);
    EXPECT_EQ(maxtbl(chan->relations), 0);
    EXPECT_EQ(db.close(), 0);
}

TEST_F(Release, CloseLeavesTheRegistryAndSecondCloseFails) {
    long id;
    std::string name;
    {
        // The inner block ends the fixture's life before the second dbclose. The id and name are
        // copied out first because the close releases the Database.
        HandmadeDatabase db(dir);
        id = db.id();
        name = db.database()->name;
        pthread_mutex_lock(&DB_global_mutex);
        // The test adds the schema to the shared list itself, making the list if there is none, so
        // that the close has an entry to remove. The count is taken after the push, hence one less
        // is expected later.
        pushtbl(Schemas_tbl ? Schemas_tbl : (Schemas_tbl = newtbl(5)), db.schema());
        long schemas = maxtbl(Schemas_tbl);
        pthread_mutex_unlock(&DB_global_mutex);

        EXPECT_EQ(getarr(Databases_root, name.c_str()), db.database());
        EXPECT_EQ(db.close(), 0);
        EXPECT_EQ(Database_List[id], nullptr);
        EXPECT_EQ(getarr(Databases_root, name.c_str()), nullptr);
        EXPECT_EQ(maxtbl(Schemas_tbl), schemas - 1);
    }
    EXPECT_EQ(dbclose(Dbptr{id, dbALL, dbALL, dbALL}), dbINVALID);
    EXPECT_EQ(take_messages(), "Bad database id " + std::to_string(id) + " (database was closed) in db pointer\n");
    // The table file was synced and unmapped, its content intact.
    EXPECT_EQ(lgtest::read_file(dir.file("handmade.site")).substr(0, 3), "AAK");
}

TEST_F(Release, CloseOfAFieldOrRecordPointerClosesTheDatabase) {
    HandmadeDatabase db(dir);
    long id = db.id();
    // A pointer to one field of one record still closes the whole database.
    EXPECT_EQ(dbclose(db.ptr(1, 0, 1)), 0);
    EXPECT_EQ(Database_List[id], nullptr);
    EXPECT_EQ(db.close(), dbINVALID);  // nothing left to close
    take_messages();
}

TEST_F(Release, FailedCloseIsReportedAndReleaseCompletes) {
    HandmadeDatabase db(dir);
    Table *chan = db.table(HandmadeDatabase::kChan);
    chan->path = strdup("/nowhere/handmade.chan");
    chan->fd = 100000;  // beyond any open descriptor: close fails
    // The failure shows in the status and the message, but the slot is emptied all the same. The
    // later database close therefore no longer meets the bad descriptor and succeeds.
    EXPECT_EQ(dbfree(db.ptr(HandmadeDatabase::kChan, dbALL, dbALL)), dbINVALID);
    EXPECT_EQ(take_messages(), "Couldn't close /nowhere/handmade.chan\n\tBad file descriptor\n");
    EXPECT_EQ(gettbl(db.database()->tables_tbl, 1), nullptr);
    EXPECT_EQ(db.close(), 0);
}

TEST_F(Release, FailedTableCloseMakesTheDatabaseCloseFail) {
    HandmadeDatabase db(dir);
    Table *view = db.table(HandmadeDatabase::kBoth);
    view->lockfile = strdup("/nowhere/.%handmade.both");
    // Here the bad descriptor is the lock file's, and it is met while dbclose releases the tables,
    // so the failure has to travel up to the database's status.
    view->lockfd = 100001;
    EXPECT_EQ(db.close(), dbINVALID);
    EXPECT_EQ(take_messages(), "Couldn't close /nowhere/.%handmade.both\n\tBad file descriptor\n");
}

TEST_F(Release, RowsAsArraysOfPointers) {
    HandmadeDatabase db(dir);
    Table *view = db.table(HandmadeDatabase::kBoth);

    // A view row is an array with one Dbptr for each constituent: two of 32 bytes make the row
    // size 64, so row 1 starts at data + 64. It holds site record 2 and chan record 0. The field
    // given, 2, is reset in the caller's pointer.
    Dbptr row = db.ptr(HandmadeDatabase::kBoth, 2, 1);
    Dbptr *ref = dbref(&row);
    EXPECT_EQ(row.field, dbALL);
    EXPECT_EQ(reinterpret_cast<char *>(ref), view->data + 64);
    EXPECT_EQ(ref[0].table, HandmadeDatabase::kSite);
    EXPECT_EQ(ref[0].record, 2);
    EXPECT_EQ(ref[1].table, HandmadeDatabase::kChan);

    // With no single record chosen, the result is the start of the first row.
    Dbptr whole = db.ptr(HandmadeDatabase::kBoth, dbALL, dbALL);
    EXPECT_EQ(reinterpret_cast<char *>(dbref(&whole)), view->data);

    Dbptr base = db.ptr(HandmadeDatabase::kSite, 1, 2);
    // A base record serves as its own array of one, so the very address passed in comes back.
    EXPECT_EQ(dbref(&base), &base);
    EXPECT_EQ(base.field, dbALL);
    EXPECT_EQ(base.record, 2);

    // The size is the number of pointers in a row: two for this view, one for a base table or a
    // bare database. An unknown table id also counts as one, but registers a message.
    EXPECT_EQ(dbsize(db.ptr(HandmadeDatabase::kBoth, 1, 0)), 2);
    EXPECT_EQ(dbsize(db.ptr(HandmadeDatabase::kSite, dbALL, dbALL)), 1);
    EXPECT_EQ(dbsize(db.ptr(dbALL, dbALL, dbALL)), 1);
    EXPECT_EQ(take_messages(), "");
    EXPECT_EQ(dbsize(db.ptr(7, dbALL, dbALL)), 1);
    EXPECT_EQ(take_messages(), "Bad table id 7 in db pointer\n");
}

}  // namespace
