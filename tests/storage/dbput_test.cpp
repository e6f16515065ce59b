// Raw writes into fields, records and tables (dbput) and single binary
// values written through a field's format (dbputx), in place in the file.
#include <cstring>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

// Every test writes a known file, changes it through the database and compares the whole file
// afterwards. A write that spilled into a neighbouring field, a separator or another record would
// therefore show.
class Dbput : public accesstest::AccessTest {
  protected:
    const std::string first = reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0);
    const std::string second = reading_record("BBB", "ABC", -7, 1999001, -0.125, 1e9, 12.5);

    Dbptr open_readings(const std::string &mode) {
        write_file(table_file("reading"), first + second);
        return open(mode);
    }
    // Unlike a record pointer, the result names a single field, which dbputx requires and which
    // tells dbput how many bytes to write.
    Dbptr field(Dbptr db, long record, const char *table_name, const char *name) {
        Dbptr f = dblookup(db, nullptr, const_cast<char *>(table_name), const_cast<char *>(name), nullptr);
        f.record = record;
        return f;
    }
};

// The 21 characters of "Zugspitze-Observatory" are cut to 15, "Zugspitze-Obser", and "X" gets 5
// blanks to fill the 6 of sta. The load-dates stay 0 and 12.5: dbput does not stamp them, whereas
// dbputv does.
TEST_F(Dbput, TextIsCutOrPaddedToTheFieldInTheFile) {
    Dbptr db = open_readings("r+");
    ASSERT_EQ(dbput(field(db, 1, "reading", "name"), const_cast<char *>("Zugspitze-Observatory")), 0)
        << take_messages();
    ASSERT_EQ(dbput(field(db, 0, "reading", "sta"), const_cast<char *>("X")), 0);
    std::string expected = first + second;
    expected.replace(0, 6, "X     ");
    expected.replace(accesstest::kReadingSize + 7, 15, "Zugspitze-Obser");
    EXPECT_EQ(read_file(table_file("reading")), expected);
}

TEST_F(Dbput, RecordsAndTablesTakeTheBytesAsGiven) {
    Dbptr db = open_readings("r+");
    // Has the length of a record, newline included, since the bytes go into the file without being
    // cut into fields or formatted.
    const std::string replacement = reading_record("CCC", "Chur", 1, 2001001, 1, 1, 1);
    ASSERT_EQ(dbput(record(db, "reading", 0), const_cast<char *>(replacement.c_str())), 0);
    EXPECT_EQ(read_file(table_file("reading")), replacement + second);

    // A table write replaces the contents from the first record on. The text is as long as the two
    // records in the file, so their number does not change.
    const std::string both = second + first;
    ASSERT_EQ(dbput(table(db, "reading"), const_cast<char *>(both.c_str())), 0);
    EXPECT_EQ(read_file(table_file("reading")), both);
}

// A null text means "take the bytes from the table's scratch record". What is taken follows the
// pointer: the field's bytes at the field's own place, or the full record.
TEST_F(Dbput, WithoutTextTheScratchRecordIsCopied) {
    Dbptr db = open_readings("r+");
    const std::string scratch = reading_record("SCR", "scratch", 5, 2005005, 5, 5, 5);
    ASSERT_EQ(dbput(record(db, "reading", dbSCRATCH), const_cast<char *>(scratch.c_str())), 0);

    // One field from the scratch record, then the whole of it.
    ASSERT_EQ(dbput(field(db, 0, "reading", "name"), nullptr), 0) << take_messages();
    std::string expected = first;
    expected.replace(7, 15, "scratch        ");
    EXPECT_EQ(read_file(table_file("reading")), expected + second);
    ASSERT_EQ(dbput(record(db, "reading", 1), nullptr), 0);
    EXPECT_EQ(read_file(table_file("reading")), expected + scratch);
}

TEST_F(Dbput, BinaryFieldsTakeRawBytes) {
    // Seven characters of sta with its separator, four bytes of raw and a newline: 12 bytes in
    // total.
    write_file(dir.file("db.binary"), "AAK    abcd\n");
    Dbptr db = open("r+");
    const int32_t raw = 0x01020304;
    ASSERT_EQ(dbput(field(db, 0, "binary", "raw"), const_cast<char *>(reinterpret_cast<const char *>(&raw))), 0);
    const std::string text = read_file(dir.file("db.binary"));
    ASSERT_EQ(text.size(), 12u);
    // Compared with the variable's own bytes, so the test holds for either byte order. The next
    // check joins what lies before and behind the four bytes to show that it is unchanged.
    EXPECT_EQ(std::memcmp(text.data() + 7, &raw, 4), 0);
    EXPECT_EQ(text.substr(0, 7) + text.substr(11), "AAK    \n");
}

TEST_F(Dbput, AReadOnlyTableRefusesAllButItsScratchRecord) {
    Dbptr db = open_readings("r");
    EXPECT_EQ(dbput(field(db, 0, "reading", "sta"), const_cast<char *>("X")), dbINVALID);
    EXPECT_EQ(take_messages(), "Table " + table_file("reading") + " is opened read-only\n");
    // The scratch record lives in memory rather than in the file, so it takes the write even here,
    // and the file must still read as before.
    EXPECT_EQ(dbput(field(db, dbSCRATCH, "reading", "sta"), const_cast<char *>("X")), 0);
    EXPECT_EQ(read_file(table_file("reading")), first + second);
}

TEST_F(Dbput, DbputxFormatsOneValue) {
    Dbptr db = open_readings("r+");
    // One variable serves for every type. The member set has to be the one that belongs to the
    // field: d for a real, i for an integer, t for a text.
    Dbvalue value;
    value.d = 3.14159;
    ASSERT_EQ(dbputx(field(db, 0, "reading", "value"), &value), 0) << take_messages();
    value.i = 2024001;
    ASSERT_EQ(dbputx(field(db, 0, "reading", "day"), &value), 0);
    value.t = const_cast<char *>("Augsburg");
    ASSERT_EQ(dbputx(field(db, 1, "reading", "name"), &value), 0);
    // 3.14159 is rounded to 3.142 by the field's format. As with dbput, the load-dates are left
    // alone.
    std::string expected = reading_record("AAK", "Aachen", 12, 2024001, 3.142, 1000.25, 0) +
                           reading_record("BBB", "Augsburg", -7, 1999001, -0.125, 1e9, 12.5);
    EXPECT_EQ(read_file(table_file("reading")), expected);

    // Too wide for "%8.3f" in 8 characters: written cut, and not reported.
    value.d = 12345678.5;
    std::string complaints =
        accesstest::stderr_of([&] { EXPECT_EQ(dbputx(field(db, 0, "reading", "value"), &value), 0); });
    EXPECT_EQ(complaints, "");
    expected.replace(41, 8, "12345678");
    EXPECT_EQ(read_file(table_file("reading")), expected);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Dbput, DbputxRefusals) {
    Dbptr db = open_readings("r");
    Dbvalue value;
    value.d = 1;
    // A record pointer has no field whose format could be used. The message lists database, table,
    // field and record, with -501 in the place of the field.
    EXPECT_EQ(dbputx(record(db, "reading", 0), &value), dbINVALID);
    const Dbptr r = record(db, "reading", 0);
    EXPECT_EQ(take_messages(), "Can't resolve db pointer in dbputx: " + std::to_string(r.database) + " " +
                                   std::to_string(r.table) + " -501 0\n");
    EXPECT_EQ(dbputx(field(db, 0, "reading", "value"), &value), dbINVALID);
    EXPECT_EQ(take_messages(), "Table reading is opened read-only and cannot be updated\n");
    // The scratch record is always writable.
    EXPECT_EQ(dbputx(field(db, dbSCRATCH, "reading", "value"), &value), 0);
    EXPECT_EQ(take_messages(), "");
}

}  // namespace
