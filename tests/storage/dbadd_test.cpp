// Appending records: creating a missing table file, read-only refusals, the
// scratch and null records, record separators, tables in memory, records
// appended by others, and a write the file system cuts short.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "access_fixture.h"

namespace {

using accesstest::in_child;
using accesstest::plain_record;
using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

class Dbadd : public accesstest::AccessTest {
  protected:
    long count(Dbptr t) {
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        return n;
    }
    static char *text(const std::string &s) { return const_cast<char *>(s.c_str()); }
};

TEST_F(Dbadd, CreatesAMissingTableFileAndNumbersTheRecords) {
    Dbptr db = open("r+");
    Dbptr plain = table(db, "plain");
    const mode_t old_mask = umask(0);
    const long first = dbadd(plain, text(plain_record("AAK", 1)));
    umask(old_mask);
    ASSERT_EQ(first, 0) << take_messages();
    struct stat st;
    ASSERT_EQ(stat(table_file("plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(dbadd(plain, text(plain_record("BBB", 2))), 1);
    EXPECT_EQ(read_file(table_file("plain")), plain_record("AAK", 1) + plain_record("BBB", 2));

    // The new record can be read at once, without asking for a count.
    double value = 0;
    EXPECT_EQ(dbgetv(with_record(plain, 1), nullptr, "value", &value, nullptr), 0) << take_messages();
    EXPECT_DOUBLE_EQ(value, 2);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(Dbadd, AReadOnlyDatabaseAddsNothing) {
    write_file(table_file("reading"), "");
    Dbptr db = open("r");
    EXPECT_EQ(dbadd(table(db, "plain"), text(plain_record("AAK", 1))), dbINVALID);
    EXPECT_EQ(take_messages(), "Table plain does not exist and database was opened read-only\n");
    EXPECT_NE(access(table_file("plain").c_str(), F_OK), 0) << "no file is made";

    EXPECT_EQ(dbadd(table(db, "reading"), nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Table " + table_file("reading") + " is opened read-only and cannot be updated\n");
    EXPECT_EQ(read_file(table_file("reading")), "");
}

TEST_F(Dbadd, NeedsATable) {
    Dbptr db = open("r+");
    EXPECT_EQ(dbadd(Dbptr{db.database, dbALL, dbALL, dbALL}, nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "dbadd requires db pointer to table\n");
    EXPECT_EQ(dbadd(Dbptr{db.database, 999, dbALL, dbALL}, nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Bad table id 999 in db pointer\ndbadd requires db pointer to table\n");
    // Field and record do not matter.
    EXPECT_EQ(dbadd(record(db, "plain", 5), text(plain_record("AAK", 1))), 0) << take_messages();
}

TEST_F(Dbadd, ATableThatCannotBeMadeOrHasNoScratchRecord) {
    // Where the file would be stands a directory.
    ASSERT_EQ(mkdir(table_file("plain").c_str(), 0755), 0);
    Dbptr db = open("r+");
    EXPECT_EQ(dbadd(table(db, "plain"), text(plain_record("AAK", 1))), dbINVALID);
    // Said once when the pointer is resolved and once when the add tries
    // to make the file.
    const std::string not_plain = table_file("plain") + " is not a plain file.\n";
    EXPECT_EQ(take_messages(), not_plain + not_plain + "Can't create table " + table_file("plain") + "\n");

    Table *memo = table_record(db, "memo");
    ASSERT_NE(memo, nullptr);
    std::free(memo->scratch);
    memo->scratch = nullptr;
    EXPECT_EQ(dbadd(table(db, "memo"), nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Expecting to add scratch record to " + std::string(memo->path) +
                                   ", but scratch record doesn't exist.\n");
}

TEST_F(Dbadd, TheScratchRecordAndTheNullRecord) {
    Dbptr db = open("r+");
    Dbptr plain = table(db, "plain");
    ASSERT_EQ(dbput(with_record(plain, dbSCRATCH), text(plain_record("SCR", 9))), 0);
    EXPECT_EQ(dbadd(plain, nullptr), 0) << take_messages();
    EXPECT_EQ(dbaddnull(plain), 1) << take_messages();
    EXPECT_EQ(read_file(table_file("plain")), plain_record("SCR", 9) + plain_record("-", -999));
    EXPECT_EQ(dbis_null(with_record(plain, 1)), 1);
    EXPECT_EQ(dbis_null(with_record(plain, 0)), 0);
}

TEST_F(Dbadd, TheRecordSeparatorEndsEveryAddedRecord) {
    Dbptr db = open("r+");
    Dbptr pipes = table(db, "pipes");
    // Given with a newline where the relation wants ";".
    EXPECT_EQ(dbadd(pipes, text("AAK   |   1.000\n")), 0) << take_messages();
    EXPECT_EQ(dbaddnull(pipes), 1) << take_messages();
    // The null record has blanks between its fields, whatever the field
    // separator; only its last byte becomes the record separator.
    EXPECT_EQ(read_file(table_file("pipes")), "AAK   |   1.000;-      -999.000;");
}

TEST_F(Dbadd, ATableInMemoryGrowsAsItIsFilled) {
    Dbptr db = open("r");  // a transient table is writable in any database
    Dbptr memo = table(db, "memo");
    for (long i = 0; i < 120; i++) {
        char sta[8];
        std::snprintf(sta, sizeof sta, "M%ld", i);
        ASSERT_EQ(dbaddv(memo, nullptr, "sta", sta, "value", static_cast<double>(i), nullptr), i) << take_messages();
    }
    EXPECT_EQ(count(memo), 120);
    for (long i = 0; i < 120; i++) {
        char sta[7];
        double value = -1;
        ASSERT_EQ(dbgetv(with_record(memo, i), nullptr, "sta", sta, "value", &value, nullptr), 0);
        EXPECT_EQ(std::string(sta), 'M' + std::to_string(i));
        EXPECT_DOUBLE_EQ(value, static_cast<double>(i));
    }
    EXPECT_EQ(access(table_file("memo").c_str(), F_OK), -1) << "memory only";
}

TEST_F(Dbadd, RecordsAppendedByAnotherProgramAreCounted) {
    Dbptr db = open("r+");
    Dbptr plain = table(db, "plain");
    ASSERT_EQ(dbadd(plain, text(plain_record("AAK", 1))), 0);
    // Another program appends two records behind the library's back.
    int fd = ::open(table_file("plain").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string two = plain_record("OT1", 2) + plain_record("OT2", 3);
    ASSERT_EQ(write(fd, two.data(), two.size()), static_cast<ssize_t>(two.size()));
    close(fd);
    EXPECT_EQ(dbadd(plain, text(plain_record("BBB", 4))), 3);
    char sta[7];
    ASSERT_EQ(dbgetv(with_record(plain, 2), nullptr, "sta", sta, nullptr), 0) << take_messages();
    EXPECT_STREQ(sta, "OT2");
}

TEST_F(Dbadd, AShortWriteIsUndoneAndTheLockReleased) {
    Dbptr db = open("r+", "db", "local");
    Dbptr plain = table(db, "plain");
    ASSERT_EQ(dbadd(plain, text(plain_record("AAK", 1))), 0) << take_messages();
    const std::string path = table_file("plain");
    const std::string record = plain_record("BBB", 2);

    // The file may grow by half a record only: the write is cut short.
    const int status = in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16 + 8, 16 + 8};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        if (dbadd(plain, text(record)) != dbINVALID) return 11;
        const std::string log = take_messages();
        // A short write sets no errno: the message carries no system error text.
        const std::string expected = "Can't write record '" + record + "' to table " + path + "\n";
        if (log.compare(0, expected.size(), expected) != 0) {
            std::fprintf(stderr, "registered: %s", log.c_str());
            return 12;
        }
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || st.st_size != 16) return 13;
        // Another process can take the table lock at once.
        return in_child([&] {
            int fd = ::open(path.c_str(), O_RDWR);
            return fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 0 : 14;
        });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path), plain_record("AAK", 1));
    EXPECT_EQ(dbadd(plain, text(record)), 1) << take_messages();
}

}  // namespace
