// Null and scratch records of base tables and views, and the test whether a
// record or field holds its null value, on the records of a real schema.
#include <cstring>
#include <functional>

#include "storage_fixture.h"

namespace {

using lgtest::take_messages;
using lgtest::write_file;
using storagetest::site_record;

// Pins down the byte layout of records built from the fixture's schema and the answers built on
// it. A base table record is fixed-width text: each field, a separator after it, and a newline in
// place of the last separator; a view row is a run of binary 32-byte pointers, one per constituent
// table. The tests make null and scratch records with new_null, new_scratch, map or dbresolve,
// read them through the relation or table that owns them, and compare bytes at known offsets. The
// later tests write rows to a table file before it is mapped and ask dbis_null about them,
// directly and through a view.
class RecordLayout : public storagetest::StorageTest {
  protected:
    // The field of relation `rel` (of its own, or copied from a
    // constituent) whose attribute is named attr.
    long field_id(Dbptr db, const char *rel, const char *attr, const char *from = nullptr) {
        // A view can hold two attributes of the same name: "both" has sta from site and sta from
        // chan, told apart only by relid, so a caller names the constituent in `from`. Entries
        // with tableref set stand for whole tables and are skipped before ref.attr is read.
        Relation *r = relation(db, rel);
        long from_id = from ? relation(db, from)->id : r->id;
        for (long i = 0; i < maxtbl(r->fields_tbl); i++) {
            auto *f = static_cast<Field *>(gettbl(r->fields_tbl, i));
            if (!f->tableref && f->relid == from_id && std::strcmp(f->ref.attr->name, attr) == 0) return i;
        }
        ADD_FAILURE() << "no field " << attr << " in " << rel;
        return -1;
    }
    // Copies the bytes out instead of casting, because a pointer field need not be aligned: in
    // ptrs, ref starts at byte 7, after the six of sta and a separator.
    static Dbptr pointer_at(const char *p) {
        Dbptr d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
    static void expect_pointer(const char *p, Dbptr want) {
        Dbptr d = pointer_at(p);
        EXPECT_EQ(d.database, want.database);
        EXPECT_EQ(d.table, want.table);
        EXPECT_EQ(d.field, want.field);
        EXPECT_EQ(d.record, want.record);
    }
};

// Each size is the sum of the field widths plus one byte per field for the separator or newline:
// chan is 6+8+8+16+10 = 48, plus 5, giving 53. The view "both" has no such bytes, just two
// pointers of 32.
TEST_F(RecordLayout, LayoutOfTheSchemaRecords) {
    Dbptr db = open("r");
    EXPECT_EQ(relation(db, "site")->size, 25);
    EXPECT_EQ(relation(db, "chan")->size, 53);
    EXPECT_EQ(relation(db, "ptrs")->size, 73);
    EXPECT_EQ(relation(db, "pad")->size, 16);
    EXPECT_EQ(relation(db, "both")->size, 64);
    // The record for AAK at time 100: the name, its padding, one separator,
    // the right-aligned time, the record separator.
    EXPECT_EQ(site_record("AAK", 100), "AAK   " " " "        100.00000" "\n");
}

// A field takes its attribute's null value, printed in the attribute's format; label has neither,
// so its ten bytes stay blank.
TEST_F(RecordLayout, NullRecordsOfBaseTables) {
    Dbptr db = open("r");
    struct Case {
        const char *table;
        std::string text;  // the null record with pointer fields left out
    } cases[] = {
        {"site", "-      -9999999999.99900\n"},
        {"chan", "-      " "      -1 " "      -1 " "        0.000000 " "          \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // The null record hangs off the relation, so it is looked up again after new_null has made
        // it.
        ASSERT_EQ(new_null(ptr(db, c.table)), 0) << take_messages();
        const char *null = relation(db, c.table)->null;
        ASSERT_NE(null, nullptr);
        EXPECT_EQ(std::string(null), c.text);
    }

    // This record holds binary pointers whose bytes can be zero, so it can't be compared as a C
    // string like the two above; it is checked piece by piece at the field offsets.
    ASSERT_EQ(new_null(ptr(db, "ptrs")), 0);
    Relation *ptrs = relation(db, "ptrs");
    const char *null = ptrs->null;
    // One byte beyond the record, at index 73, ends the buffer with a zero; the newline is the
    // last byte of the record proper.
    EXPECT_EQ(null[ptrs->size], '\0');
    EXPECT_EQ(null[ptrs->size - 1], '\n');
    EXPECT_EQ(std::string(null, 7), "-      ");
    auto disp = [&](const char *attr) {
        return static_cast<Field *>(gettbl(ptrs->fields_tbl, field_id(db, "ptrs", attr)))->disp;
    };
    expect_pointer(null + disp("ref"), dbinvalid());          // no null value: the invalid pointer
    expect_pointer(null + disp("where"), Dbptr{1, 2, 3, 4});  // the null value read as four numbers
    // ref covers bytes 7 to 38, so byte 39 must still be the separator before where.
    EXPECT_EQ(null[disp("ref") + 32], ' ');
}

// In a view row each constituent keeps its own pointer, in the order of the Fields clause. The
// null row points at the null record of each table and the scratch row at each scratch record, so
// neither holds field text. Both rows exist once the view is mapped, without a call to new_null.
TEST_F(RecordLayout, NullAndScratchRowsOfAView) {
    Dbptr db = open("r");
    Dbptr both = ptr(db, "both");
    const long site = relation(db, "site")->id, chan = relation(db, "chan")->id;
    Relation *view = relation(db, "both");
    Table *table = map(db, "both");
    ASSERT_NE(view->null, nullptr);
    expect_pointer(view->null, Dbptr{db.database, site, dbALL, dbNULL});
    expect_pointer(view->null + 32, Dbptr{db.database, chan, dbALL, dbNULL});
    ASSERT_NE(table->scratch, nullptr);
    expect_pointer(table->scratch, Dbptr{db.database, site, dbALL, dbSCRATCH});
    expect_pointer(table->scratch + 32, Dbptr{db.database, chan, dbALL, dbSCRATCH});
    // The zero follows the two pointers directly, as a view row has no newline.
    EXPECT_EQ(table->scratch[64], '\0');

    // Remade on request, the same.
    ASSERT_EQ(new_null(both), 0);
    expect_pointer(view->null + 32, Dbptr{db.database, chan, dbALL, dbNULL});
}

TEST_F(RecordLayout, ScratchRecordsStartBlank) {
    Dbptr db = open("r");
    Table *site = map(db, "site");
    ASSERT_NE(site->scratch, nullptr);
    EXPECT_EQ(std::string(site->scratch), std::string(24, ' ') + "\n");
    // A fresh one replaces whatever was written into the old.
    std::memcpy(site->scratch, "XYZ", 3);
    // The result is read through site->scratch again, not through a saved pointer, so the check
    // holds whether or not the buffer moved.
    new_scratch(ptr(db, "site"), site);
    EXPECT_EQ(std::string(site->scratch), std::string(24, ' ') + "\n");
    // Resolution makes one when a table has none.
    free(site->scratch);
    // Must be cleared after the free: a null pointer is how the table shows that it has no scratch
    // record, and a stale one would be used as if it were live.
    site->scratch = nullptr;
    Dbptr scratch = ptr(db, "site");
    scratch.record = dbSCRATCH;
    char *location = nullptr;
    // The returned location equals site->scratch, so the new record is stored in the table and not
    // just handed to the caller.
    EXPECT_EQ(dbresolve(scratch, nullptr, nullptr, nullptr, nullptr, &location, nullptr), dbRECORD_LEVEL);
    EXPECT_EQ(location, site->scratch);
    EXPECT_EQ(std::string(location), std::string(24, ' ') + "\n");
}

TEST_F(RecordLayout, NullValueThatIsNotANumber) {
    Dbptr db = open("r");
    // Compiles a further relation into the schema of the database already open, which leaves the
    // shared schema text as it is for the other tests.
    ASSERT_EQ(dbcompile(db, const_cast<char *>("Attribute odd Real ( 8 ) Format ( \"%8.2f\" ) Null ( \"1.5x\" ) ;\n"
                                               "Relation oddity Fields ( sta odd ) ;\n")),
              0)
        << take_messages();
    // The number 1.5 is read and printed as "    1.50", and the "x" left over makes the call fail.
    // No message is logged, so the return value is the only sign of it.
    EXPECT_EQ(new_null(ptr(db, "oddity")), dbINVALID);
    // The number read before the junk is stored all the same.
    EXPECT_EQ(std::string(relation(db, "oddity")->null), "-          1.50\n");
    EXPECT_EQ(take_messages(), "");
}

// A text field wider than the formatting room gets its whole null value,
// right-justified as its format says (it was once cut to 1023 blanks, and
// the null value lost).
TEST_F(RecordLayout, NullValuesOfFieldsWiderThanTheFormattingRoom) {
    Dbptr db = open("r");
    ASSERT_EQ(dbcompile(db, const_cast<char *>("Attribute far String ( 1100 ) Format ( \"%1100s\" ) Null ( \"-\" ) ;\n"
                                               "Attribute num Real ( 1100 ) Format ( \"%1100.1f\" ) Null ( \"-1\" ) ;\n"
                                               "Relation wide Fields ( far num ) ;\n")),
              0)
        << take_messages();
    EXPECT_EQ(new_null(ptr(db, "wide")), 0) << take_messages();
    EXPECT_EQ(std::string(relation(db, "wide")->null),
              std::string(1099, ' ') + "- " + std::string(1096, ' ') + "-1.0\n");
}

TEST_F(RecordLayout, ANullValueOfABinaryTypeFailsWhatNeedsTheNullRecord) {
    // A valid schema: the null value has no form in the raw bytes of the
    // field, so there is no null record, and each call that needs one fails
    // saying why; the records themselves are read and added all the same.
    Dbptr db = open("r+");
    ASSERT_EQ(dbcompile(db, const_cast<char *>("Attribute samp Bfloat ( 4 ) Null ( \"-1\" ) ;\n"
                                               "Relation wave Fields ( sta samp ) ;\n")),
              0)
        << take_messages();
    const Dbptr wave = ptr(db, "wave");
    const Dbptr first{wave.database, wave.table, dbALL, 0};
    char record[] = "AAK    abcd\n";
    ASSERT_EQ(dbadd(wave, record), 0) << take_messages();
    const std::string message = "no null value specified for type " + std::to_string(dbBFLOAT);

    const struct {
        const char *what;
        std::function<long()> call;
    } cases[] = {
        {"new_null", [&] { return static_cast<long>(new_null(wave)); }},
        {"dbaddnull", [&] { return dbaddnull(wave); }},
        {"dbaddv", [&] { return dbaddv(wave, nullptr, "sta", "BBB", nullptr); }},
        {"dbget of the null record",
         [&] {
             char buffer[16];
             return static_cast<long>(dbget(Dbptr{wave.database, wave.table, dbALL, dbNULL}, buffer));
         }},
        {"dbmark", [&] { return static_cast<long>(dbmark(first)); }},
        {"dbcrunch", [&] { return static_cast<long>(dbcrunch(wave)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        take_messages();
        EXPECT_EQ(c.call(), dbINVALID);
        EXPECT_NE(take_messages().find(message), std::string::npos);
    }
    EXPECT_EQ(relation(db, "wave")->null, nullptr);
    long count = 0;
    dbquery(wave, dbRECORD_COUNT, &count);
    EXPECT_EQ(count, 1);
    char sta[8] = {};
    EXPECT_EQ(dbgetv(first, nullptr, "sta", sta, nullptr), 0) << take_messages();
    EXPECT_STREQ(sta, "AAK");
    EXPECT_EQ(lgtest::read_file(dir.file("db.wave")), record);
}

// new_null accepts a pointer to a whole table, with field and record both dbALL; a database, a
// single record or a single field is refused.
TEST_F(RecordLayout, NewNullWantsATable) {
    Dbptr db = open("r");
    Dbptr record = ptr(db, "site");
    record.record = 0;
    EXPECT_EQ(new_null(db), dbINVALID);
    EXPECT_EQ(new_null(record), dbINVALID);
    Dbptr field = ptr(db, "site");
    field.field = 0;
    EXPECT_EQ(new_null(field), dbINVALID);
    take_messages();
}

TEST_F(RecordLayout, WhatIsNull) {
    // Row 0 is null throughout, row 1 has only its time set, and row 2 has both fields set. The
    // time -9999999999.999 prints as the schema's null text, byte for byte.
    write_file(dir.file("db.site"), site_record("-", -9999999999.999) + site_record("-", 5) + site_record("AAK", 5));
    Dbptr db = open("r");
    const long sta = field_id(db, "site", "sta"), time = field_id(db, "site", "time");
    auto at = [&](long field, long record) {
        Dbptr p = ptr(db, "site");
        p.field = field;
        p.record = record;
        return p;
    };
    // A record is null only when all of it matches the null record, so row 1 gives 0 although its
    // name is null. The answer 0 also covers pointers for which the question makes no sense, such
    // as a record past the end, so it does not prove that a value is there.
    struct Case {
        Dbptr p;
        int null;
        const char *what;
    } cases[] = {
        {at(dbALL, 0), 1, "a record equal to the null record"},
        {at(sta, 0), 1, "its name"},
        {at(time, 0), 1, "its time"},
        {at(dbALL, 1), 0, "a record with one field set"},
        {at(sta, 1), 1, "the field still null"},
        {at(time, 1), 0, "the field set"},
        {at(dbALL, 2), 0, "a record with no null field"},
        {at(dbALL, dbNULL), 0, "the null record itself"},
        {at(sta, dbNULL), 0, "a field of the null record"},
        {at(dbALL, dbSCRATCH), 0, "the scratch record"},
        {at(dbALL, dbALL), 0, "the whole table"},
        {at(dbALL, 3), 0, "a record past the end"},
        {Dbptr{db.database, dbALL, dbALL, 0}, 0, "a database"},
    };
    for (const Case &c : cases) EXPECT_EQ(dbis_null(c.p), c.null) << c.what;
    take_messages();
}

TEST_F(RecordLayout, NullThroughAView) {
    write_file(dir.file("db.site"), site_record("-", -9999999999.999) + site_record("AAK", 5));
    Dbptr db = open("r");
    const long site = relation(db, "site")->id, chan = relation(db, "chan")->id;
    Table *view = map(db, "both");
    ASSERT_NE(view, nullptr);
    // Each row is laid out as the view stores it, the site pointer first and the chan pointer
    // second. No chan file is needed, because both rows use chan's null record.
    Dbptr rows[2][2] = {{{db.database, site, dbALL, 0}, {db.database, chan, dbALL, dbNULL}},
                        {{db.database, site, dbALL, 1}, {db.database, chan, dbALL, dbNULL}}};
    for (auto &row : rows) transient_append(view, reinterpret_cast<const char *>(row));
    ASSERT_EQ(view->count, 2);

    Dbptr p = ptr(db, "both");
    p.field = field_id(db, "both", "sta", "site");
    p.record = 0;
    EXPECT_EQ(dbis_null(p), 1);
    p.record = 1;
    EXPECT_EQ(dbis_null(p), 0);
    // Reached through the view, a field of chan's null record counts as null, whereas a pointer
    // straight at a table's null record gives 0 in WhatIsNull.
    p.field = field_id(db, "both", "nsamp", "chan");
    EXPECT_EQ(dbis_null(p), 1);  // the row points at the chan null record
    take_messages();
}

}  // namespace
