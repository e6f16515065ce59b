// dbtable_check tells a table without a file (empty) from one whose file is
// there but can't be read; the record count answers 0 for both, as before.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>

#include "access_fixture.h"

namespace {

using lgtest::take_messages;
using lgtest::write_file;

// Each case puts the table's file into one state, asks for the record count and then calls
// dbtable_check on the same table. The count can't tell an empty table from an unreadable one; the
// result and the logged reason can.
class TableCheck : public accesstest::AccessTest {};

TEST_F(TableCheck, AbsentIsEmptyAndUnreadableIsAFailure) {
    const struct {
        const char *what;
        std::function<void(const std::string &)> make;
        int result;
        const char *reason;
    } cases[] = {
        {"absent", [](const std::string &) {}, 0, ""},
        {"whole records", [](const std::string &p) { write_file(p, accesstest::plain_record("AAK", 1)); }, 0, ""},
        {"empty file", [](const std::string &p) { write_file(p, ""); }, 0, ""},
        {"a loop of symbolic links", [](const std::string &p) { symlink(p.c_str(), p.c_str()); }, dbINVALID,
         "Can't stat table"},
        {"a directory", [](const std::string &p) { mkdir(p.c_str(), 0755); }, dbINVALID, "is not a plain file"},
        {"part of a record",
         [](const std::string &p) {
             // One record of 16 bytes and 2 more give the length 18 in the expected report; 18 is
             // no multiple of 16.
             write_file(p, accesstest::plain_record("AAK", 1) + "BB");
             struct timeval old[2] = {{1000, 0}, {1000, 0}};  // not being appended to
             utimes(p.c_str(), old);
         },
         dbINVALID, "has invalid length 18"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The position in the array numbers the database, so case 2 uses db2 and its file
        // db2.plain and no case sees the file of another.
        const std::string path = dir.file(std::string("db") + std::to_string(&c - cases) + ".plain");
        c.make(path);
        Dbptr db = open("r", "db" + std::to_string(&c - cases));
        Dbptr plain = table(db, "plain");
        long count = -1;
        const long expected = std::string(c.what) == "whole records" ? 1 : 0;
        // The count comes back both as the result and through the pointer; starting it at -1 shows
        // that it was really written.
        lgtest::stderr_of([&] { EXPECT_EQ(dbquery(plain, dbRECORD_COUNT, &count), expected); });
        EXPECT_EQ(count, expected);
        // Drops what the count may have logged, so that the log below holds the words of
        // dbtable_check alone.
        take_messages();
        lgtest::stderr_of([&] { EXPECT_EQ(dbtable_check(plain), c.result); });
        const std::string log = take_messages();
        if (c.result == 0)
            EXPECT_EQ(log, "");
        else
            EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
    // A view or a transient table has no file to check.
    Dbptr db = open("r", "dbv");
    EXPECT_EQ(dbtable_check(table(db, "memo")), 0);
    EXPECT_EQ(dbtable_check(table(db, "both")), 0);
}

}  // namespace
