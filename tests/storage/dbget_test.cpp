// Raw copies of fields, records and tables, into a buffer or into the
// scratch record, and the pointers that name nothing with data.
#include <cstring>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::take_messages;
using lgtest::write_file;

// The two record texts are both the contents of the reading file and the answers expected back, so
// copies can be compared byte for byte, blanks and newline included.
class Dbget : public accesstest::AccessTest {
  protected:
    const std::string first = reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0);
    const std::string second = reading_record("BBB", "ABC", -7, 1999001, -0.125, 1e9, 12.5);

    Dbptr open_readings() {
        write_file(table_file("reading"), first + second);
        return open("r");
    }
    // The lookup supplies the database, table and field numbers; the record number is set
    // afterwards, so one helper serves for any record. A caller may also use just the field number
    // from the result.
    Dbptr field(Dbptr db, long record, const char *name) {
        Dbptr f = dblookup(db, nullptr, const_cast<char *>("reading"), const_cast<char *>(name), nullptr);
        f.record = record;
        return f;
    }
    // Reads the scratch record back through dbget itself, with one byte more than the record for
    // the terminator. The check is an EXPECT because a gtest ASSERT returns void and cannot stand
    // in a function that returns a string.
    std::string scratch(Dbptr db) {
        char text[kReadingSizePlusOne];
        EXPECT_EQ(dbget(record(db, "reading", dbSCRATCH), text), 0) << take_messages();
        return text;
    }
    static constexpr long kReadingSizePlusOne = accesstest::kReadingSize + 1;
};

TEST_F(Dbget, AFieldIsCopiedAtItsWidthWithItsBlanks) {
    Dbptr db = open_readings();
    char text[32];
    // The filler makes a missing terminator visible: "Aachen" plus 9 blanks gives the 15
    // characters of the field, and the 16th byte must have turned from X into zero.
    std::memset(text, 'X', sizeof text);
    ASSERT_EQ(dbget(field(db, 0, "name"), text), 0);
    EXPECT_EQ(std::string(text, 16), std::string("Aachen         ") + '\0');
    ASSERT_EQ(dbget(field(db, 1, "count"), text), 0);
    EXPECT_STREQ(text, "      -7");
}

TEST_F(Dbget, RecordsAndTablesAreCopiedAndTerminated) {
    Dbptr db = open_readings();
    // Room for both records and one terminator, since the table copy further down joins the two
    // records without anything between them.
    std::vector<char> text(2 * accesstest::kReadingSize + 1, 'X');
    ASSERT_EQ(dbget(record(db, "reading", 1), text.data()), 0);
    EXPECT_EQ(std::string(text.data()), second);
    ASSERT_EQ(dbget(table(db, "reading"), text.data()), 0);
    EXPECT_EQ(std::string(text.data()), first + second);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Dbget, APointerFieldIsCopiedRawAndNotTerminated) {
    // Arbitrary numbers: the bytes are compared and never followed, so no table or record needs to
    // exist behind them.
    const Dbptr stored{3, 1, -501, 77};
    write_file(table_file("link"),
               "AAK    " + std::string(reinterpret_cast<const char *>(&stored), sizeof stored) + "\n");
    Dbptr db = open("r");
    // The extra byte is a sentinel. It must still hold X after the copy, which shows that exactly
    // sizeof(Dbptr) bytes were written.
    char text[sizeof(Dbptr) + 1];
    std::memset(text, 'X', sizeof text);
    Dbptr ref = dblookup(db, nullptr, const_cast<char *>("link"), const_cast<char *>("ref"), nullptr);
    ref.record = 0;
    ASSERT_EQ(dbget(ref, text), 0) << take_messages();
    EXPECT_EQ(std::memcmp(text, &stored, sizeof stored), 0);
    EXPECT_EQ(text[sizeof(Dbptr)], 'X') << "a Dbptr variable has no room for a terminator";
}

TEST_F(Dbget, WithoutABufferTheScratchRecordReceivesTheCopy) {
    Dbptr db = open_readings();
    // A field lands at its own place; the rest of the scratch record stays.
    ASSERT_EQ(dbget(field(db, 1, "name"), nullptr), 0);
    // The scratch record starts as blanks with a closing newline. Copying the name of record 1
    // changes the 15 characters from offset 7 and nothing else.
    std::string expected(accesstest::kReadingSize - 1, ' ');
    expected += '\n';
    expected.replace(7, 15, "ABC            ");
    EXPECT_EQ(scratch(db), expected);

    ASSERT_EQ(dbget(record(db, "reading", 0), nullptr), 0);
    EXPECT_EQ(scratch(db), first);

    // A table does not fit there.
    EXPECT_EQ(dbget(table(db, "reading"), nullptr), dbINVALID);
    // The refused table copy must leave the scratch record as the record copy before it left it.
    EXPECT_EQ(scratch(db), first);
}

TEST_F(Dbget, APointerToNothingWithDataEmptiesTheBuffer) {
    Dbptr db = open_readings();
    const std::string path = dir.file("db");
    const long d = db.database, reading = table(db, "reading").table, plain = table(db, "plain").table;
    // The field number is taken from a lookup, because the messages below print it and the test
    // should not depend on its value.
    const long count = field(db, 0, "count").field;
    struct Case {
        Dbptr db;
        std::string message;
    };
    // The first three pointers resolve but lead to no bytes, and dbget reports that itself. In the
    // last one record 2 is the first past the end, as the file holds records 0 and 1.
    const Case cases[] = {
        // Every record's count: a field with no record has no bytes.
        {{d, reading, count, dbALL},
         "*stack*db pointer (" + std::to_string(d) + "=" + path + " " + std::to_string(reading) + "=reading " +
             std::to_string(count) + "=count -501) doesn't resolve to data\n"},
        {{d, dbALL, dbALL, dbALL},
         "*stack*db pointer (" + std::to_string(d) + "=" + path + " -501=<no relation> -501=<dbALL> -501) "
                                                                  "doesn't resolve to data\n"},
        // A table whose file does not exist.
        {{d, plain, dbALL, dbALL},
         "*stack*db pointer (" + std::to_string(d) + "=" + path + " " + std::to_string(plain) +
             "=plain -501=<dbALL> -501) doesn't resolve to data\n"},
        // Resolution says what is wrong; nothing more is added.
        {{d, reading, dbALL, 2}, "Bad record id 2 in db pointer\n"},
    };
    for (const Case &c : cases) {
        // The buffer starts with text so that the empty string afterwards proves dbget cleared it
        // on failure.
        char text[8] = "full";
        EXPECT_EQ(dbget(c.db, text), dbINVALID);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(take_messages(), c.message);
    }
}

}  // namespace
