// Resolution of database pointers against a hand-built database: every
// level, every refusal with its exact message, and fields of a view
// followed through the stored pointer to the constituent's record.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"

namespace {

using lgtest::HandmadeDatabase;
using lgtest::take_messages;

// Feeds hand-made pointers to dbresolve and checks the returned level together with the six
// outputs. One call is bundled into a Resolved, so a test can compare structures, address and
// length side by side. The fixture builds a new database per test: site has three 25-byte records,
// chan has two records, and the view over both stores two 32-byte pointers per row. The message
// register is compared as well, since a success must leave it empty and a refusal must leave its
// exact line. The last two tests do without the fixture and cover a closed database and the
// invalid pointer.
struct Resolved {
    int level;
    Database *database;
    Relation *relation;
    Table *table;
    Field *field;
    char *location;
    long length;
};

Resolved resolve(Dbptr db) {
    // Garbage in every output shows that resolution clears them.
    auto *junk = reinterpret_cast<void *>(0x1);
    // The outputs start as address 1 and length 77, so a test that expects nullptr or 0 passes
    // only if dbresolve wrote that output itself.
    Resolved r{0, static_cast<Database *>(junk), static_cast<Relation *>(junk), static_cast<Table *>(junk),
               static_cast<Field *>(junk), static_cast<char *>(junk), 77};
    r.level = dbresolve(db, &r.database, &r.relation, &r.table, &r.field, &r.location, &r.length);
    return r;
}

class Resolution : public ::testing::Test {
  protected:
    // Messages left by an earlier test would break the exact comparisons, so the register is
    // emptied first.
    void SetUp() override { elog_clear_register(0); }
    lgtest::TempDir dir;
    HandmadeDatabase db{dir};
};

TEST_F(Resolution, RefusesBadMembersWithTheirMessages) {
    const long d = db.id();
    // Each pointer is wrong in one member that the message must name. Site has field ids 0 to 2
    // and records 0 to 2, so 3 is the first bad value for both. The view has fields 0 to 4, so 5
    // fails there, and chan's two records make 2 fail. dbSCRATCH as a table and dbNULL as a field
    // are refused, although both are accepted as records.
    struct Case {
        Dbptr ptr;
        std::string message;
    } cases[] = {
        {{-1, dbALL, dbALL, dbALL}, "Bad database id -1 in db pointer\n"},
        {{1000, dbALL, dbALL, dbALL}, "Bad database id 1000 in db pointer\n"},
        {{dbINVALID, 0, 0, 0}, "Bad database id -102 in db pointer\n"},
        {{d, -3, dbALL, dbALL}, "Bad table id -3 in db pointer\n"},
        {{d, dbSCRATCH, dbALL, dbALL}, "Bad table id -504 in db pointer\n"},
        {{d, 3, dbALL, dbALL}, "Bad table id 3 in db pointer\n"},
        {{d, 0, dbALL, 3}, "Bad record id 3 in db pointer\n"},
        {{d, 0, dbALL, -7}, "Bad record id -7 in db pointer\n"},
        {{d, 0, dbALL, dbINVALID}, "Bad record id -102 in db pointer\n"},
        {{d, 0, 3, 0}, "Bad field id 3 in db pointer\n"},
        {{d, 0, -2, 0}, "Bad field id -2 in db pointer\n"},
        {{d, 0, dbNULL, dbALL}, "Bad field id -505 in db pointer\n"},
        {{d, 2, 5, 0}, "Bad field id 5 in db pointer\n"},
        {{d, 1, dbALL, 2}, "Bad record id 2 in db pointer\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Resolved r = resolve(c.ptr);
        EXPECT_EQ(r.level, dbINVALID);
        // The comparison is for equality, so it also shows that the previous case's message was
        // taken out of the register and that this case added just one.
        EXPECT_EQ(take_messages(), c.message);
        EXPECT_EQ(r.field, nullptr);
    }
}

TEST_F(Resolution, ClosedRelation) {
    Relation *chan = db.relation(1);
    // An empty slot in the relation table stands for a closed relation. The id is still within
    // range, which is why the message differs from the one for an unknown table.
    settbl(db.schema()->rels_tbl, 1, nullptr);
    Resolved r = resolve(db.ptr(1, dbALL, dbALL));
    EXPECT_EQ(r.level, dbINVALID);
    EXPECT_EQ(take_messages(), "Bad table id 1 (relation was closed) in db pointer\n");
    // The failure comes after the database was found, so that output is filled while the relation
    // stays null.
    EXPECT_EQ(r.database, db.database());
    EXPECT_EQ(r.relation, nullptr);
    // Put it back so that closing releases it.
    settbl(db.schema()->rels_tbl, 1, chan);
}

TEST_F(Resolution, DatabaseLevelIgnoresFieldAndRecord) {
    // With dbALL as the table the other two members are not examined. Values such as 12345 or -9,
    // which would be refused at a deeper level, must pass without a message.
    for (long junk : {0L, 12345L, -9L, (long)dbALL}) {
        Resolved r = resolve(db.ptr(dbALL, junk, junk));
        EXPECT_EQ(r.level, dbDATABASE_LEVEL);
        EXPECT_EQ(r.database, db.database());
        EXPECT_EQ(r.relation, nullptr);
        EXPECT_EQ(r.table, nullptr);
        EXPECT_EQ(r.field, nullptr);
        EXPECT_EQ(r.location, nullptr);
        EXPECT_EQ(r.length, 0);
    }
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Resolution, LevelsOfABaseTable) {
    Table *site = db.table(HandmadeDatabase::kSite);
    Relation *rel = db.relation(HandmadeDatabase::kSite);
    // The offsets below rest on this size: 6 characters of the first field, a separator, 17 of the
    // time and a newline make 25, so the time starts at byte 7.
    ASSERT_EQ(rel->size, 25);

    Resolved t = resolve(db.ptr(0, dbALL, dbALL));
    EXPECT_EQ(t.level, dbTABLE_LEVEL);
    EXPECT_EQ(t.relation, rel);
    EXPECT_EQ(t.table, site);
    EXPECT_EQ(t.location, site->data);
    // At table level the length covers the whole data, 3 records of 25 bytes.
    EXPECT_EQ(t.length, 75);

    Resolved f = resolve(db.ptr(0, 1, dbALL));
    EXPECT_EQ(f.level, dbFIELD_LEVEL);
    // A field over all records has no single address, so only its width is reported.
    EXPECT_EQ(f.location, nullptr);
    EXPECT_EQ(f.length, 17);
    EXPECT_EQ(f.field, gettbl(rel->fields_tbl, 1));

    Resolved rec = resolve(db.ptr(0, dbALL, 2));
    EXPECT_EQ(rec.level, dbRECORD_LEVEL);
    // Record 2 starts at 2 * 25 = 50, and the length is now that of one record.
    EXPECT_EQ(rec.location, site->data + 50);
    EXPECT_EQ(rec.length, 25);
    EXPECT_EQ(rec.field, nullptr);
    EXPECT_EQ(std::string(rec.location, 3), "CCC");

    Resolved value = resolve(db.ptr(0, 1, 1));
    EXPECT_EQ(value.level, dbFIELD_LEVEL);
    // Start of record 1 (25) plus the offset of the time field (7), so byte 32 of the data.
    EXPECT_EQ(value.location, site->data + 25 + 7);
    EXPECT_EQ(value.length, 17);
    EXPECT_EQ(std::string(value.location, 17), "        200.00000");

    // The relation's own table field: 32 bytes at the start of the record.
    Resolved self = resolve(db.ptr(0, 2, 1));
    EXPECT_EQ(self.level, dbFIELD_LEVEL);
    // This field overlaps the ordinary ones: it begins at the start of the record like field 0,
    // and its 32 bytes are the size of a Dbptr, not the 25 of the record.
    EXPECT_EQ(self.location, site->data + 25);
    EXPECT_EQ(self.length, 32);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Resolution, NullAndScratchRecords) {
    Relation *rel = db.relation(HandmadeDatabase::kSite);
    Table *site = db.table(HandmadeDatabase::kSite);

    Resolved null_record = resolve(db.ptr(0, dbALL, dbNULL));
    EXPECT_EQ(null_record.level, dbRECORD_LEVEL);
    // The null record lies in the relation rather than in the table's data, with the same layout,
    // so field offsets apply to it unchanged.
    EXPECT_EQ(null_record.location, rel->null);
    EXPECT_EQ(null_record.length, 25);

    Resolved null_time = resolve(db.ptr(0, 1, dbNULL));
    EXPECT_EQ(null_time.level, dbFIELD_LEVEL);
    EXPECT_EQ(null_time.location, rel->null + 7);
    EXPECT_EQ(std::string(null_time.location, 17), "-9999999999.99900");

    Resolved scratch = resolve(db.ptr(0, 0, dbSCRATCH));
    EXPECT_EQ(scratch.level, dbFIELD_LEVEL);
    // The scratch record is a buffer of the table itself. Field 0 has offset 0, so its address is
    // the start of that buffer.
    EXPECT_EQ(scratch.location, site->scratch);
    EXPECT_EQ(scratch.length, 6);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Resolution, ViewFieldsResolveToTheConstituentRecord) {
    Table *site = db.table(HandmadeDatabase::kSite);
    Table *chan = db.table(HandmadeDatabase::kChan);
    Table *view = db.table(HandmadeDatabase::kBoth);
    Relation *both = db.relation(HandmadeDatabase::kBoth);
    // Five fields make 4 the highest valid id, the one used for the table field further down.
    ASSERT_EQ(both->all_fields_count, 5);

    // Field 2 is chan's value field; row 0 points at chan record 1.
    Resolved c = resolve(db.ptr(2, 2, 0));
    EXPECT_EQ(c.level, dbFIELD_LEVEL);
    // Relation, table and field all change from the view to chan: field 2 of the view comes back
    // as field 0 of chan.
    EXPECT_EQ(c.relation, db.relation(HandmadeDatabase::kChan));
    EXPECT_EQ(c.table, chan);
    EXPECT_EQ(c.field, gettbl(db.relation(HandmadeDatabase::kChan)->fields_tbl, 0));
    // Record 1 of chan starts 9 bytes in, and its 8-character value comes first in the record.
    EXPECT_EQ(c.location, chan->data + 9);
    EXPECT_EQ(c.length, 8);
    EXPECT_EQ(std::string(c.location, 3), "BHN");

    // Field 1 is site's time; row 1 points at site record 2.
    Resolved t = resolve(db.ptr(2, 1, 1));
    EXPECT_EQ(t.level, dbFIELD_LEVEL);
    EXPECT_EQ(t.table, site);
    // Record 2 of site starts at 50 and the time 7 bytes later, at 57. The row number 1 plays no
    // part in this address.
    EXPECT_EQ(t.location, site->data + 2 * 25 + 7);
    EXPECT_EQ(std::string(t.location, 17), "        300.00000");

    // All records: the constituent's field, no location.
    Resolved all = resolve(db.ptr(2, 1, dbALL));
    EXPECT_EQ(all.level, dbFIELD_LEVEL);
    EXPECT_EQ(all.relation, db.relation(HandmadeDatabase::kSite));
    EXPECT_EQ(all.location, nullptr);
    EXPECT_EQ(all.length, 17);

    // A table field of the view stays in the view: the stored pointer itself.
    Resolved tf = resolve(db.ptr(2, 4, 1));
    EXPECT_EQ(tf.level, dbFIELD_LEVEL);
    EXPECT_EQ(tf.relation, both);
    EXPECT_EQ(tf.table, view);
    // Row 1 starts at 64, and the second of its two 32-byte pointers at 96.
    EXPECT_EQ(tf.location, view->data + 64 + 32);
    EXPECT_EQ(tf.length, 32);
    Dbptr stored;
    // The bytes are copied out because a char buffer need not be aligned for a Dbptr.
    std::memcpy(&stored, tf.location, sizeof stored);
    EXPECT_EQ(stored.table, HandmadeDatabase::kChan);
    EXPECT_EQ(stored.record, 0);

    // The null row leads to the constituent's null record.
    Resolved n = resolve(db.ptr(2, 1, dbNULL));
    EXPECT_EQ(n.level, dbFIELD_LEVEL);
    // The expected address is in site's null record, not in the null row of the view.
    EXPECT_EQ(n.location, db.relation(HandmadeDatabase::kSite)->null + 7);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Resolution, ViewRowPointingPastTheConstituentFails) {
    Table *view = db.table(HandmadeDatabase::kBoth);
    Dbptr bad{db.id(), HandmadeDatabase::kChan, dbALL, 9};
    // Byte 32 of row 0 holds the pointer to chan, so this replaces just that one. Record 9 does
    // not exist in chan.
    std::memcpy(view->data + 32, &bad, sizeof bad);
    Resolved r = resolve(db.ptr(2, 2, 0));
    EXPECT_EQ(r.level, dbINVALID);
    // The message names the stored record 9, not row 0 that the caller asked for.
    EXPECT_EQ(take_messages(), "Bad record id 9 in db pointer\n");
}

TEST(ResolutionOfClosed, PointerToAClosedDatabase) {
    lgtest::TempDir dir;
    long id;
    {
        HandmadeDatabase db(dir);
        // The id must be saved here, because the object is gone when the pointer is built after
        // the block.
        id = db.id();
        EXPECT_EQ(db.close(), 0);
    }
    elog_clear_register(0);
    Dbptr ptr{id, 0, dbALL, dbALL};
    // Callers may pass nullptr for outputs they do not want. The closed id is still recognised and
    // gets its own wording instead of the plain "Bad database id".
    EXPECT_EQ(dbresolve(ptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Bad database id " + std::to_string(id) + " (database was closed) in db pointer\n");
    // Closing a second time is an error result, not a silent success.
    EXPECT_EQ(dbclose(ptr), dbINVALID);
}

// Every member is set, so the pointer is refused whichever member is looked at first.
TEST(Dbinvalid, AllFourMembersInvalid) {
    Dbptr p = dbinvalid();
    EXPECT_EQ(p.database, dbINVALID);
    EXPECT_EQ(p.table, dbINVALID);
    EXPECT_EQ(p.field, dbINVALID);
    EXPECT_EQ(p.record, dbINVALID);
}

}  // namespace
