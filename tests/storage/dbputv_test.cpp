// Writing named values into a record in place: every value type, the
// load-date stamp and the file's times, overflow reports, views over two
// tables, and the refusals.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>

#include "access_fixture.h"

namespace {

using accesstest::complaint;
using accesstest::reading_record;
using accesstest::stderr_of;
using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

// The expected files are built from the same two records, with the load-date as the difficult
// part: dbputv fills it with the current time unless the caller gives one. Tests either pass
// lddate explicitly or read the stamp back with lddate_of.
class Dbputv : public accesstest::AccessTest {
  protected:
    const std::string first = reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0);
    const std::string second = reading_record("BBB", "ABC", -7, 1999001, -0.125, 1e9, 12.5);

    Dbptr open_readings(const std::string &mode = "r+") {
        write_file(table_file("reading"), first + second);
        return open(mode);
    }
    // The load-date of a reading record text.
    static double lddate_of(const std::string &file, long record) {
        // The load-date takes 17 characters from offset 68 of a record. For record 1 that is one
        // record size plus 68; a record past the end makes substr throw.
        return std::strtod(file.substr(record * accesstest::kReadingSize + 68, 17).c_str(), nullptr);
    }
    // Sets access and modification time to a fixed moment long past, so that a later change of the
    // file's time is certain to show even when the test runs within one second.
    static void age(const std::string &path) {
        struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimes(path.c_str(), old), 0);
    }
    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    static time_t mtime(const std::string &path) {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return st.st_mtime;
    }
};

TEST_F(Dbputv, WritesEachTypeAndStampsTheLoadDate) {
    Dbptr db = open_readings();
    age(table_file("reading"));
    const double before = std_now();
    // Integer fields are given as long (99L, not 99) and reals as double, matching the types used
    // for the fields' values.
    ASSERT_EQ(dbputv(record(db, "reading", 1), nullptr, "sta", "CCC", "count", 99L, "day", 2024366L, "value", 2.25,
                     "time", 1700000000.125, nullptr),
              0)
        << take_messages();
    const double after = std_now();

    const std::string file = read_file(table_file("reading"));
    const double stamp = lddate_of(file, 1);
    // The clock is read just before and after the call, and the stamp must lie between. The small
    // margin allows for the decimals lost when the time is written as text.
    EXPECT_GE(stamp, before - 0.00001);
    EXPECT_LE(stamp, after + 0.00001);
    // The stamp cannot be known in advance, so the expected record uses the one read from the
    // file. The two checks above are what tie it to the time of the call.
    EXPECT_EQ(file, first + reading_record("CCC", "ABC", 99, 2024366, 2.25, 1700000000.125, stamp));
    // Writes through the mapping do not touch the file's times; the call does.
    EXPECT_GE(mtime(table_file("reading")), static_cast<time_t>(before) - 1);
    EXPECT_EQ(take_messages(), "");
}

// Naming lddate among the pairs turns the automatic stamp off: the record holds 42.5, not the
// current time.
TEST_F(Dbputv, AnExplicitLoadDateWins) {
    Dbptr db = open_readings();
    ASSERT_EQ(dbputv(record(db, "reading", 0), nullptr, "name", "Aix", "lddate", 42.5, nullptr), 0);
    EXPECT_EQ(read_file(table_file("reading")),
              reading_record("AAK", "Aix", 12, 2006347, 3.5, 1000.25, 42.5) + second);
}

TEST_F(Dbputv, ATableWithoutALoadDateIsOnlyWritten) {
    // The plain table has no lddate field, so the value is the only thing that may change in its
    // record.
    write_file(table_file("plain"), accesstest::plain_record("PPP", 1));
    Dbptr db = open("r+");
    age(table_file("plain"));
    ASSERT_EQ(dbputv(record(db, "plain", 0), nullptr, "value", -4.5, nullptr), 0) << take_messages();
    EXPECT_EQ(read_file(table_file("plain")), accesstest::plain_record("PPP", -4.5));
}

TEST_F(Dbputv, TheScratchRecordIsStampedButNoFileTimeChanges) {
    Dbptr db = open_readings("r");
    age(table_file("reading"));
    ASSERT_EQ(dbputv(record(db, "reading", dbSCRATCH), nullptr, "sta", "SCR", nullptr), 0) << take_messages();
    char text[accesstest::kReadingSize + 1];
    ASSERT_EQ(dbget(record(db, "reading", dbSCRATCH), text), 0);
    // strtod skips leading blanks and stops at the newline, so the rest of the record can be
    // passed without cutting out the field.
    const double stamp = std::strtod(text + 68, nullptr);
    EXPECT_NEAR(stamp, std_now(), 60);
    EXPECT_EQ(std::string(text, 7), "SCR    ");
    // Still the time set by age: the scratch record belongs to no file, so stamping it must not
    // touch the table file, which is open read-only here.
    EXPECT_EQ(mtime(table_file("reading")), 1000000000);
    EXPECT_EQ(read_file(table_file("reading")), first + second);
}

TEST_F(Dbputv, ATooWideValueIsStoredCutAndReportedAtOnce) {
    Dbptr db = open_readings();
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    std::string err;
    err = stderr_of([&] {
        // The load-date is given as 0.0, the value it already has in the first record, so the
        // expected file can be derived from that text without a stamp in the way.
        EXPECT_EQ(dbputv(record(db, "reading", 0), nullptr, "name", twenty.c_str(), "value", 12345678.5, "lddate",
                         0.0, nullptr),
                  0);
    });
    // One complaint per cut value, in the order of the pairs. They go to stderr during the call,
    // not to the message log, and the call still returns 0.
    EXPECT_EQ(err, complaint("'ABCDEFGHIJKLMNOPQRST' overflows field 'name' in record #0 of reading") +
                       complaint("'12345678' overflows field 'value' in record #0 of reading"));
    std::string expected = first;
    expected.replace(7, 15, "ABCDEFGHIJKLMNO");
    expected.replace(41, 8, "12345678");
    EXPECT_EQ(read_file(table_file("reading")), expected + second);
    EXPECT_EQ(take_messages(), "");

    // Trailing zeros of a fraction and trailing blanks may go silently.
    err = stderr_of([&] {
        // 12345.5 is formatted as "12345.500", 9 characters, and cutting it to 8 loses a zero.
        // "DDD      " loses just blanks. Neither changes the value, whereas 12345678.5 lost its
        // ".5" and was reported.
        EXPECT_EQ(dbputv(record(db, "reading", 1), nullptr, "sta", "DDD      ", "value", 12345.5, nullptr), 0);
    });
    EXPECT_EQ(err, "");
}

TEST_F(Dbputv, ALongOverflowingTextIsShownCut) {
    write_file(dir.file("db.notes"), "AAK    " + std::string(1100, ' ') + "\n");
    Dbptr db = open("r+");
    const std::string long_text(1200, 'n');
    const std::string err = stderr_of([&] {
        EXPECT_EQ(dbputv(record(db, "notes", 0), nullptr, "wide", long_text.c_str(), nullptr), 0);
    });
    // The complaint shows the first 67 characters followed by " ...", while the file gets as many
    // as the field holds: 1100 of the 1200.
    EXPECT_EQ(err, complaint('\'' + std::string(67, 'n') + " ...' overflows field 'wide' in record #0 of notes"));
    EXPECT_EQ(read_file(dir.file("db.notes")), "AAK    " + std::string(1100, 'n') + "\n");
}

TEST_F(Dbputv, AViewRecordReachesAndStampsEachBaseTable) {
    Dbptr db = open_readings();
    write_file(table_file("plain"), accesstest::plain_record("PPP", 1));
    age(table_file("reading"));
    age(table_file("plain"));
    // One pointer per constituent, reading before plain: record 1 of the one and record 0 of the
    // other. The two writes below therefore reach different files through a single view record.
    const Dbptr row[2] = {{db.database, table(db, "reading").table, dbALL, 1},
                          {db.database, table(db, "plain").table, dbALL, 0}};
    Dbptr view = table(db, "both");
    ASSERT_EQ(dbadd(view, const_cast<char *>(reinterpret_cast<const char *>(row))), 0) << take_messages();

    ASSERT_EQ(dbputv(with_record(view, 0), nullptr, "reading.value", 7.0, "plain.value", 8.0, nullptr), 0)
        << take_messages();
    const std::string readings = read_file(table_file("reading"));
    // The stamp goes into the joined record of reading, and its first record keeps load-date 0.
    // Plain has no lddate to fill, but the time of its file is renewed all the same.
    EXPECT_EQ(readings, first + reading_record("BBB", "ABC", -7, 1999001, 7, 1e9, lddate_of(readings, 1)));
    EXPECT_NEAR(lddate_of(readings, 1), std_now(), 60);
    EXPECT_EQ(read_file(table_file("plain")), accesstest::plain_record("PPP", 8));
    EXPECT_GT(mtime(table_file("reading")), 1000000000);
    EXPECT_GT(mtime(table_file("plain")), 1000000000);
}

TEST_F(Dbputv, Refusals) {
    Dbptr db = open_readings();
    const long d = db.database;
    const long reading = table(db, "reading").table;
    struct Case {
        const char *what;
        // The calls are stored and run later in the loop. They capture by reference, so db, d and
        // reading must outlive the array, which they do as locals declared before it.
        std::function<int()> call;
        std::string message;
    };
    const std::string path = dir.file("db");
    // The first two pointers name no record and are refused before a pair is looked at. The binary
    // case uses the scratch record, which needs no table file to exist.
    const Case cases[] = {
        {"a database pointer", [&] { return dbputv(Dbptr{d, dbALL, dbALL, dbALL}, nullptr, "sta", "X", nullptr); },
         "*stack*bad db type (not record or field) in dbputv: " + path + ".<*no relation*> (" + std::to_string(d) +
             ", -501, -501, -501)\n"},
        {"a table pointer", [&] { return dbputv(table(db, "reading"), nullptr, "sta", "X", nullptr); },
         "*stack*bad db type (not record or field) in dbputv: " + path + ".reading (" + std::to_string(d) + ", " +
             std::to_string(reading) + ", -501, -501)\n"},
        {"an unknown field after a good one",
         [&] { return dbputv(record(db, "reading", 0), nullptr, "sta", "X", "nosuch", 1L, nullptr); },
         "no field nosuch in table reading.\n"},
        {"a binary field", [&] { return dbputv(record(db, "binary", dbSCRATCH), nullptr, "raw", 1L, nullptr); },
         "bad type 141 set for raw in table binary.\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), dbINVALID) << c.what;
        EXPECT_EQ(take_messages(), c.message) << c.what;
    }
    // What was written before the unknown field stays written.
    EXPECT_EQ(read_file(table_file("reading")).substr(0, 7), "X      ");
}

TEST_F(Dbputv, AReadOnlyTableCannotBeUpdated) {
    // The refusal comes before the first write, and the message gives the path of the table's file
    // rather than its name.
    Dbptr db = open_readings("r");
    EXPECT_EQ(dbputv(record(db, "reading", 0), nullptr, "sta", "X", nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Table " + table_file("reading") + " is opened read-only and cannot be updated\n");
    EXPECT_EQ(read_file(table_file("reading")), first + second);
}

TEST_F(Dbputv, TheTableNameChoosesTheTable) {
    Dbptr db = open_readings();
    // The pointer says plain, but its record number 0 is applied to reading, and no file for plain
    // is ever written. The explicit load-date makes the expected record predictable.
    ASSERT_EQ(dbputv(record(db, "plain", 0), const_cast<char *>("reading"), "sta", "T", "lddate", 1.0, nullptr),
              0)
        << take_messages();
    EXPECT_EQ(read_file(table_file("reading")),
              reading_record("T", "Aachen", 12, 2006347, 3.5, 1000.25, 1) + second);
}

}  // namespace
