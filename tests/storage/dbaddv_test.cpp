// Adding records from named values: the null record as the starting point,
// the load-date stamp, overflow reports, and what is refused.
#include <unistd.h>

#include "access_fixture.h"

namespace {

using accesstest::complaint;
using accesstest::reading_record;
using accesstest::stderr_of;
using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

class Dbaddv : public accesstest::AccessTest {};

// What a time field holds when no value is given for it.
constexpr double kNullTime = -9999999999.999;

// The first call sets sta, value and count, the second just name. In the second record those three
// must be back at their null values, "-", -999 and -1.
TEST_F(Dbaddv, StartsEachRecordFromTheNullRecordAndStampsIt) {
    Dbptr db = open("r+");
    const double before = std_now();
    // Variable arguments aren't converted to the type of the field, so the literals must have it
    // already: 3L for an integer, 1.5 for a real. The nullptr ends the list.
    EXPECT_EQ(dbaddv(table(db, "reading"), nullptr, "sta", "NEW", "value", 1.5, "count", 3L, nullptr), 0)
        << take_messages();
    // Only the fields given this time: nothing is left over from before.
    EXPECT_EQ(dbaddv(db, const_cast<char *>("reading"), "name", "second", nullptr), 1) << take_messages();
    const double after = std_now();

    const std::string file = read_file(table_file("reading"));
    ASSERT_EQ(file.size(), 2u * accesstest::kReadingSize);
    // The load date can't be known beforehand, so it is cut from the file, 17 characters from
    // offset 68 of each record, and put into the expected text below. The checks against before
    // and after are what test its value.
    const double stamp0 = std::strtod(file.substr(68, 17).c_str(), nullptr);
    const double stamp1 = std::strtod(file.substr(accesstest::kReadingSize + 68, 17).c_str(), nullptr);
    // The stamp comes back from decimal text, so rounding may carry it slightly past the clock
    // reading.
    EXPECT_GE(stamp0, before - 0.00001);
    EXPECT_LE(stamp1, after + 0.00001);
    EXPECT_EQ(file, reading_record("NEW", "-", 3, -1, 1.5, kNullTime, stamp0) +
                        reading_record("-", "second", -1, -1, -999, kNullTime, stamp1));
    EXPECT_EQ(take_messages(), "");
}

// Of the 20 letters given, the first 15 are stored. The complaint goes to stderr, and the call
// still returns the new record's number, 0. A load date given by the caller, here 5.0, is kept
// instead of being stamped over.
TEST_F(Dbaddv, AnOverflowIsReportedAndTheRecordStillAdded) {
    Dbptr db = open("r+");
    long n = 0;
    const std::string err = stderr_of([&] {
        n = dbaddv(table(db, "reading"), nullptr, "name", "ABCDEFGHIJKLMNOPQRST", "lddate", 5.0, nullptr);
    });
    EXPECT_EQ(n, 0) << take_messages();
    EXPECT_EQ(err, complaint("'ABCDEFGHIJKLMNOPQRST' overflows field 'name' in new record of reading"));
    EXPECT_EQ(read_file(table_file("reading")), reading_record("-", "ABCDEFGHIJKLMNO", -1, -1, -999, kNullTime, 5));
}

TEST_F(Dbaddv, Refusals) {
    write_file(table_file("plain"), accesstest::plain_record("PPP", 1));
    Dbptr db = open("r+");
    const long d = db.database;
    struct Case {
        const char *what;
        std::function<long()> call;
        std::string last_message;
    };
    const Case cases[] = {
        {"a view", [&] { return dbaddv(table(db, "both"), nullptr, "sta", "X", nullptr); },
         "dbaddv may only be used with base tables, not views.\n"},
        {"an unknown field", [&] { return dbaddv(table(db, "reading"), nullptr, "sta", "X", "nosuch", 1L, nullptr); },
         "no field nosuch in table reading.\n"},
        {"a binary field", [&] { return dbaddv(table(db, "binary"), nullptr, "raw", 1L, nullptr); },
         "bad type 141 set for raw in table binary.\n"},
        {"no table", [&] { return dbaddv(Dbptr{d, dbALL, dbALL, dbALL}, nullptr, "sta", "X", nullptr); },
         "Can't resolve db pointer in dbaddv: " + std::to_string(d) + " -501 -501 -504\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), dbINVALID) << c.what;
        const std::string log = take_messages();
        // Other messages may come before the last one, so just the end of the log is compared. A
        // log shorter than the expected text would make the subtraction wrap around and substr
        // throw, hence the assertion.
        ASSERT_GE(log.size(), c.last_message.size()) << c.what << ": " << log;
        EXPECT_EQ(log.substr(log.size() - c.last_message.size()), c.last_message) << c.what << ": " << log;
    }
    // The unknown field came after a valid sta, yet no file exists: a bad name anywhere in the
    // list stops the whole record.
    EXPECT_NE(access(table_file("reading").c_str(), F_OK), 0) << "nothing was added";
    EXPECT_NE(access(table_file("binary").c_str(), F_OK), 0);
}

// The two refusals differ: a table whose file exists is named by its path as read-only, while one
// without a file is reported as not existing.
TEST_F(Dbaddv, AReadOnlyDatabase) {
    write_file(table_file("plain"), accesstest::plain_record("PPP", 1));
    Dbptr db = open("r");
    EXPECT_EQ(dbaddv(table(db, "plain"), nullptr, "sta", "X", nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Table " + table_file("plain") + " is opened read-only and cannot be updated\n");
    EXPECT_EQ(dbaddv(table(db, "reading"), nullptr, "sta", "X", nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Table reading does not exist and database was opened read-only\n");
    EXPECT_EQ(read_file(table_file("plain")), accesstest::plain_record("PPP", 1));
}

}  // namespace
