// Reading fields by name into typed variables: every field type, views and
// their table fields, texts that do not convert, and the ways a call stops
// early.
#include <cmath>
#include <cstring>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::take_messages;
using lgtest::write_file;

// The tests share one calling pattern: a pointer to a record, an optional table name, then pairs
// of field name and variable, closed by a null name. The compiler does not check the variables, so
// each must have the type its field is read into: char array, long, double or Dbptr.
class Dbgetv : public accesstest::AccessTest {
  protected:
    // Two readings: AAK in full, and BBB with a 3-letter name padded
    // with 12 blanks.
    Dbptr open_readings(const std::string &mode = "r") {
        write_file(table_file("reading"), reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0) +
                                              reading_record("BBB", "ABC", -7, 1999001, -0.125, 1e9, 12.5));
        return open(mode);
    }
};

TEST_F(Dbgetv, ReadsEveryTextTypeIntoItsVariable) {
    Dbptr db = open_readings();
    // Text variables need the field width plus a terminator: 6 + 1 for sta and 15 + 1 for name.
    char sta[7], name[16];
    long count = 0, day = 0;
    double value = 0, time = 0;
    // The list is closed with nullptr, which passes through variable arguments as a null pointer
    // of full width. A plain 0 would pass as an int.
    ASSERT_EQ(dbgetv(record(db, "reading", 0), nullptr, "sta", sta, "name", name, "count", &count, "day", &day,
                     "value", &value, "time", &time, nullptr),
              0)
        << take_messages();
    EXPECT_STREQ(sta, "AAK");
    EXPECT_STREQ(name, "Aachen");
    EXPECT_EQ(count, 12);
    EXPECT_EQ(day, 2006347);
    EXPECT_DOUBLE_EQ(value, 3.5);
    EXPECT_DOUBLE_EQ(time, 1000.25);

    // A name 3 letters long in a 15-wide field: the 12 blanks are dropped.
    ASSERT_EQ(dbgetv(record(db, "reading", 1), nullptr, "name", name, "count", &count, "value", &value, nullptr), 0);
    EXPECT_STREQ(name, "ABC");
    EXPECT_EQ(count, -7);
    EXPECT_DOUBLE_EQ(value, -0.125);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Dbgetv, TimeTextsThatAreNoNumber) {
    struct Case {
        const char *text;  // the 17 characters of the time field
        double expected;
    };
    // A lone minus sign at either end and an all-blank field read as zero, a date text reads as
    // the epoch time str2epoch gives for it, and a number may have leading blanks.
    const Case cases[] = {
        {"                -", 0.0},
        {"-                ", 0.0},
        {"                 ", 0.0},
        {"2011/01/31       ", str2epoch("2011/01/31")},
        {"   1296474900.500", 1296474900.5},
    };
    std::string file;
    for (const Case &c : cases) {
        std::string r = reading_record("AAK", "x", 1, 2000001, 1, 0, 0);
        // The time field takes 17 characters from offset 50. Each text must have exactly that
        // length, or the fields behind it and the following records would shift.
        r.replace(50, 17, c.text);
        file += r;
    }
    write_file(table_file("reading"), file);
    Dbptr db = open("r");
    for (long i = 0; i < static_cast<long>(std::size(cases)); i++) {
        // Starting from -1 shows that the zeros expected for the first three cases were really
        // written.
        double time = -1;
        EXPECT_EQ(dbgetv(record(db, "reading", i), nullptr, "time", &time, nullptr), 0) << cases[i].text;
        EXPECT_DOUBLE_EQ(time, cases[i].expected) << cases[i].text;
    }
    EXPECT_EQ(take_messages(), "");
}

// An empty list of pairs is a success, not an error.
TEST_F(Dbgetv, OnlyTheTerminatorReadsNothing) {
    Dbptr db = open_readings();
    EXPECT_EQ(dbgetv(record(db, "reading", 0), nullptr, nullptr), 0);
    EXPECT_EQ(take_messages(), "");
}

// A table pointer names no single record, so the call fails before it touches a variable. The
// silence is part of the expected behaviour: dbputv, given such a pointer, does log a message.
TEST_F(Dbgetv, APointerToNoRecordFailsWithoutAMessage) {
    Dbptr db = open_readings();
    char sta[7] = "keep";
    EXPECT_EQ(dbgetv(table(db, "reading"), nullptr, "sta", sta, nullptr), dbINVALID);
    EXPECT_STREQ(sta, "keep");
    EXPECT_EQ(take_messages(), "");
}

// A text that does not convert is reported and makes the result dbINVALID, but the pairs after it
// are still served. This differs from a pair with an unknown field or a null variable, which ends
// the call.
TEST_F(Dbgetv, ARealThatIsNoNumberFailsButTheOtherFieldsAreRead) {
    // The value field of the second record holds "  3.5x  ".
    std::string second = reading_record("BBB", "ABC", -7, 1999001, 0, 1e9, 12.5);
    // The value field is the 8 characters from offset 41. The replacement has the same length, so
    // time and count stay where they are and can still be read.
    second.replace(41, 8, "  3.5x  ");
    write_file(table_file("reading"), reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0) + second);
    Dbptr db = open("r");
    double value = 0, time = 0;
    long count = 0;
    EXPECT_EQ(dbgetv(record(db, "reading", 1), nullptr, "value", &value, "time", &time, "count", &count, nullptr),
              dbINVALID);
    EXPECT_DOUBLE_EQ(time, 1e9);
    EXPECT_EQ(count, -7);
    const std::string log = take_messages();
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    // The prefix already contains a newline, and the count below then rules out a second full
    // line.
    EXPECT_EQ(log.rfind("failed to read field value at record #1 in table reading\n", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(Dbgetv, TheCallStopsAtAPairItCannotServe) {
    Dbptr db = open_readings();
    struct Case {
        const char *second_name;  // the field of the second pair
        bool null_variable;
        const char *message;
    };
    // The three ways the second pair can fail: a name the table lacks, a null variable, and a name
    // qualified with a table that the pointer does not include.
    const Case cases[] = {
        {"nosuch", false, "no field nosuch in table reading.\n"},
        {"name", true, "field 'name' has no matching variable in dbgetv\n"},
        {"plain.value", false, "no field plain.value in table reading.\n"},
    };
    for (const Case &c : cases) {
        char sta[7] = "", name[16] = "untouched";
        double value = -1;
        // A null in a variable's place is not taken as the end of the list; that is recognised
        // where a name is expected. Here it stops the call with a message, and the value pair
        // behind it is not read.
        EXPECT_EQ(dbgetv(record(db, "reading", 0), nullptr, "sta", sta, c.second_name,
                         c.null_variable ? nullptr : name, "value", &value, nullptr),
                  dbINVALID)
            << c.second_name;
        EXPECT_STREQ(sta, "AAK") << "pairs before are read";
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(value, -1) << "pairs after are not";
        EXPECT_EQ(take_messages(), c.message);
    }
}

// The same buffer, at the same address, holds a different name for each call. A lookup remembered
// by address alone would answer the second call with "AAK" again, and one remembered by text alone
// would use the wrong table once the pointer moves to plain.
TEST_F(Dbgetv, ANameBufferFilledAgainIsLookedUpAgain) {
    Dbptr db = open_readings();
    write_file(table_file("plain"), accesstest::plain_record("PPP", 2));
    char field_name[16] = "sta";
    // Big enough for either text field, the 15 characters of name with a terminator being the
    // longer.
    char text[16];
    ASSERT_EQ(dbgetv(record(db, "reading", 0), nullptr, field_name, text, nullptr), 0);
    EXPECT_STREQ(text, "AAK");
    std::strcpy(field_name, "name");
    ASSERT_EQ(dbgetv(record(db, "reading", 0), nullptr, field_name, text, nullptr), 0);
    EXPECT_STREQ(text, "Aachen");
    // The same text names another table's field there.
    std::strcpy(field_name, "sta");
    ASSERT_EQ(dbgetv(record(db, "plain", 0), nullptr, field_name, text, nullptr), 0);
    EXPECT_STREQ(text, "PPP");
    std::strcpy(field_name, "value");
    double value = 0;
    ASSERT_EQ(dbgetv(record(db, "plain", 0), nullptr, field_name, &value, nullptr), 0);
    EXPECT_DOUBLE_EQ(value, 2);
}

TEST_F(Dbgetv, TheTableNameChoosesTheTable) {
    Dbptr db = open_readings();
    // The file of plain is written after the database was opened and is still found by the calls
    // below.
    write_file(table_file("plain"), accesstest::plain_record("PPP", 2));
    char sta[7];
    // The pointer names plain; the name says reading.
    ASSERT_EQ(dbgetv(record(db, "plain", 1), const_cast<char *>("reading"), "sta", sta, nullptr), 0)
        << take_messages();
    EXPECT_STREQ(sta, "BBB");
}

TEST_F(Dbgetv, APointerFieldReadsItsThirtyTwoBytes) {
    const Dbptr stored{3, 1, -501, 77};
    // The pointer is stored as raw bytes in the middle of a text record. The string is built with
    // an explicit length because the bytes contain zeros, at which a plain C string would end.
    std::string r = "AAK    " + std::string(reinterpret_cast<const char *>(&stored), sizeof stored) + "\n";
    write_file(table_file("link"), r);
    Dbptr db = open("r");
    // Begins as an invalid pointer, so the comparison below can succeed only if the call filled
    // it. The stored numbers come back as they are, without being checked against existing tables.
    Dbptr got = dbinvalid();
    char sta[7];
    ASSERT_EQ(dbgetv(record(db, "link", 0), nullptr, "sta", sta, "ref", &got, nullptr), 0) << take_messages();
    EXPECT_STREQ(sta, "AAK");
    EXPECT_EQ(std::memcmp(&got, &stored, sizeof got), 0);
}

TEST_F(Dbgetv, AViewRowReadsItsConstituentsRecords) {
    // The schema keeps this view's rows in a file of pointers.
    Dbptr db = open_readings("r+");
    write_file(table_file("plain"), accesstest::plain_record("PPP", 2) + accesstest::plain_record("QQQ", 4));
    Dbptr view = table(db, "both");
    // A row of the view is one Dbptr per constituent, in the order reading, plain. This row joins
    // record 1 of reading (BBB) with record 0 of plain (PPP, 2).
    const Dbptr row[2] = {{db.database, table(db, "reading").table, dbALL, 1},
                          {db.database, table(db, "plain").table, dbALL, 0}};
    ASSERT_EQ(dbadd(view, const_cast<char *>(reinterpret_cast<const char *>(row))), 0) << take_messages();

    char sta[7], plain_sta[7];
    double value = 0;
    Dbptr reading_ref = dbinvalid();
    // Three kinds of name work on a view: a bare field, a field qualified with its table, and a
    // constituent's own name, which yields the pointer stored in the row.
    ASSERT_EQ(dbgetv(with_record(view, 0), nullptr, "sta", sta, "plain.sta", plain_sta, "plain.value", &value,
                     "reading", &reading_ref, nullptr),
              0)
        << take_messages();
    EXPECT_STREQ(sta, "BBB") << "the first constituent with the field wins";
    EXPECT_STREQ(plain_sta, "PPP");
    EXPECT_DOUBLE_EQ(value, 2);
    EXPECT_EQ(reading_ref.database, row[0].database);
    EXPECT_EQ(reading_ref.table, row[0].table);
    EXPECT_EQ(reading_ref.record, 1);
}

TEST_F(Dbgetv, AViewRowPointingPastItsConstituentCannotBeResolved) {
    Dbptr db = open_readings("r+");
    Dbptr view = table(db, "both");
    // Record 99 lies far past the two records of reading, yet dbadd accepts the row. The bad
    // number shows up when a field is read through it.
    const Dbptr row[2] = {{db.database, table(db, "reading").table, dbALL, 99},
                          {db.database, table(db, "plain").table, dbALL, dbNULL}};
    ASSERT_EQ(dbadd(view, const_cast<char *>(reinterpret_cast<const char *>(row))), 0) << take_messages();
    char sta[7];
    // Looked up beforehand for the numbers that the message prints. The lookup adds no message of
    // its own, as the log compared below consists of just the two lines from dbgetv.
    Dbptr at = dblookup(with_record(view, 0), nullptr, nullptr, const_cast<char *>("sta"), nullptr);
    EXPECT_EQ(dbgetv(with_record(view, 0), nullptr, "sta", sta, nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Bad record id 99 in db pointer\n" + std::string("Can't resolve db pointer in dbgetv: ") +
                                   std::to_string(at.database) + " " + std::to_string(at.table) + " " +
                                   std::to_string(at.field) + " 0\n");
}

TEST_F(Dbgetv, AStringWiderThanTheAnswerBufferIsReadWhole) {
    // The text is 1003 characters, padded with 97 blanks to the field's 1100. The "end" at its
    // tail would be missing if the read stopped early, and the blanks must be dropped from the
    // answer.
    std::string text(1000, 'w');
    text += "end";
    std::string r = "AAK    " + text + std::string(1100 - text.size(), ' ') + "\n";
    // Two equal records, of which the second is read, so its offset depends on the full width of
    // the first.
    write_file(table_file("notes"), r + r);
    Dbptr db = open("r");
    // The field's 1100 characters and a terminator.
    std::vector<char> wide(1101, 'x');
    ASSERT_EQ(dbgetv(record(db, "notes", 1), nullptr, "wide", wide.data(), nullptr), 0) << take_messages();
    EXPECT_EQ(std::string(wide.data()), text);
}

}  // namespace
