// The id server's guards: one server per database, counter files that are
// no counter files, values that would not fit refused and never sent nor
// recorded, and ids added to the catalogue behind the server's back.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "services_fixture.h"

namespace servicestest {
namespace {

using namespace std::string_literals;

// How one run of the server ended: status is the exit status of the shell that ran it, or -1 if
// that shell did not exit normally, and err is all that was written on standard error. Standard
// output is thrown away.
struct Ran {
    int status;
    std::string err;
};

// lgidd run with args until it ends (at most 20 seconds: a server that
// starts after all runs until then and gives -1).
Ran lgidd(const std::vector<std::string> &args) {
    lgtest::TempDir capture;
    std::string command = "timeout 20 " + std::string(LG_TEST_LGIDD);
    // Single quotes carry spaces and other special characters through the shell unchanged, so an
    // argument must not hold a single quote itself.
    for (const std::string &a : args) command += " '" + a + "'";
    command += " </dev/null >/dev/null 2>" + capture.file("err");
    const int raw = std::system(command.c_str());
    // The error text is read while the returned value is being built, before the destructor of
    // capture runs.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, lgtest::read_file(capture.file("err"))};
}

TEST_F(ServicesTest, ASecondServerOfTheDatabaseRefusesToStart) {
    Dbptr db = open_db();
    // The largest orid is 120, so the ids asked for below count on from there: 121 at first, 122
    // after the refused runs, 123 after the restart.
    add_origins(db, {120});
    dbclose(db);
    const std::string counters = dir.file("counters");
    IdServer first(path(), counters);
    ASSERT_TRUE(first.running());
    // A request is the name with its closing zero byte. The s suffix keeps that byte in the
    // string; a plain literal would be cut off before it.
    EXPECT_EQ(ask(first.address(), "orid\0"s), "121");
    ASSERT_EQ(symlink(path().c_str(), dir.file("link").c_str()), 0);
    // The directory has to exist, since a path through sub/.. can't be resolved without it.
    std::filesystem::create_directory(dir.file("sub"));
    struct Case {
        const char *what;
        std::string database, counters;
    };
    // Only the first case shares the counter file. The other three have one of their own, so the
    // database alone must give the clash away, under whatever name it is reached.
    const Case cases[] = {
        {"the same counter file", path(), counters},
        {"a counter file of its own", path(), dir.file("other")},
        {"the database named through a link", dir.file("link"), dir.file("other")},
        {"the database named by another path", dir.file("sub/../db"), dir.file("other")},
    };
    // Taken after 121 was handed out, so a refused run that rewrote or appended to the file would
    // show as a difference.
    const std::string before = lgtest::read_file(counters);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Port 0 lets the kernel pick a free port, so the run can't end merely because the first
        // server's address is in use.
        const Ran run = lgidd({"-l", "127.0.0.1:0", "-c", c.counters, c.database});
        EXPECT_EQ(run.status, 1) << run.err;
        // The host's name differs between machines, so the text looked for stops just before it.
        EXPECT_NE(run.err.find("has an id server already: pid " + std::to_string(first.pid()) + " on host "),
                  std::string::npos)
            << run.err;
        // The lock file is named after path() in each case, also when the database was given as
        // the link or through sub/.., so both servers meet at one lock.
        EXPECT_NE(run.err.find(path() + ".lgidd.lock"), std::string::npos) << run.err;
        // Nothing of the first server's was touched.
        EXPECT_EQ(lgtest::read_file(counters), before);
        // The refusal has to come before the counter file is created.
        EXPECT_NE(access(dir.file("other").c_str(), F_OK), 0);
    }
    // The first server still answers, and the four refused runs used up no id.
    EXPECT_EQ(ask(first.address(), "orid\0"s), "122");
    // The lock goes with the process, however it ends.
    first.kill9();
    IdServer next(path(), counters);
    ASSERT_TRUE(next.running());
    // The origin table still ends at 120, so 123 can only follow from the 122 recorded in the
    // counter file before the kill.
    EXPECT_EQ(ask(next.address(), "orid\0"s), "123");
}

TEST_F(ServicesTest, TheServerRefusesCounterFilesThatAreNoneOfOurs) {
    write_descriptor();
    // Nothing ever writes to this fifo. An ordinary blocking open for reading would wait for a
    // writer, and the run would end only by its time limit.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("directory"));
    // The long line stands between two well formed ones, so the line number in the message is
    // checked as well.
    lgtest::write_file(dir.file("long"), "orid 12\n" + std::string(5000, 'x') + "\norid 13\n");
    struct Case {
        const char *what;
        std::string file;
        const char *message;
    };
    const Case cases[] = {
        {"a device that reads without end", "/dev/zero", "the counter file /dev/zero is not a regular file"},
        {"a device that is always full", "/dev/full", "the counter file /dev/full is not a regular file"},
        {"a fifo", dir.file("fifo"), "is not a regular file"},
        {"a directory", dir.file("directory"), "is not a regular file"},
        {"a line longer than any of ours", dir.file("long"), "its line 2 is longer than 1024 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ready = dir.file("ready");
        const Ran run = lgidd({"-l", "127.0.0.1:0", "-c", c.file, "-r", ready, path()});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(access(ready.c_str(), F_OK), 0) << "it listened";
    }
    // The refused file keeps its full length: 8 bytes for the first line, 5000 and a newline for
    // the second, 8 for the third.
    EXPECT_EQ(lgtest::read_file(dir.file("long")).size(), 8u + 5001u + 8u);
}

TEST_F(ServicesTest, ValuesThatWouldNotFitAreRefusedNeitherSentNorRecorded) {
    // orid four digits wide; arid as wide as css3.0's, eight.
    lgtest::write_file(dir.file("narrow"), R"(Schema narrow ;
Attribute orid Integer ( 4 ) Format ( "%4ld" ) Null ( "-1" ) ;
Attribute arid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute keyname String ( 15 ) Format ( "%-15s" ) Null ( "-" ) ;
Attribute keyvalue Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation thing Fields ( orid ) Primary ( orid ) Defines orid ;
Relation other Fields ( arid ) Primary ( arid ) Defines arid ;
Relation lastid Fields ( keyname keyvalue ) Primary ( keyname ) ;
)");
    lgtest::write_file(path(), "#\nschema narrow\n");
    // The descriptor names the schema narrow, which is looked up in the test's own directory while
    // this variable is set.
    lgtest::ScopedEnv schemas("SCHEMA_DIR", dir.path());
    struct Case {
        const char *what;
        std::string counter;       // the counter file's line
        // One request is sent for each entry, in order; "-1" is a refusal.
        std::vector<std::string> replies;
        const char *why;           // in the server's log line
    };
    // With orid at 9998 the next value, 9999, fills the four digits and 10000 would need a fifth.
    // For arid the eight digits would hold 99999999, but the client's limit of 99999998 is reached
    // first. In the last case the counter is the largest signed 64-bit integer, so the check must
    // come before one is added.
    const Case cases[] = {
        {"the last value the width holds", "orid 9998", {"9999", "-1"},
         "refused a request for 'orid': the next value, 10000, would be past 9999, the largest value of the 4 "
         "digits of field orid in table thing"},
        {"past the width at once", "orid 9999", {"-1", "-1"}, "would be past 9999"},
        {"the largest id a client takes", "arid 99999997", {"99999998", "-1"},
         "refused a request for 'arid': the next value, 99999999, would be past 99999998, the largest id a "
         "client takes"},
        {"a counter at the largest integer", "arid 9223372036854775807", {"-1"},
         "refused a request for 'arid': its counter is at 9223372036854775807: the next value would overflow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string counters = dir.file("counters");
        lgtest::write_file(counters, c.counter + "\n");
        // Without the old log, a message left by an earlier case can't satisfy this one's check.
        unlink((counters + ".log").c_str());
        // The names used here have four letters, so "orid 9998" splits into "orid" and, from
        // position 5, "9998".
        const std::string name = c.counter.substr(0, 4);
        {
            // The server lives only in this block, so the counter file is compared after it has
            // been destroyed.
            IdServer server(path(), counters);
            ASSERT_TRUE(server.running());
            for (const std::string &reply : c.replies) EXPECT_EQ(ask(server.address(), name + "\0"s), reply);
            const std::string log = server.log();
            EXPECT_NE(log.find(c.why), std::string::npos) << log;
        }
        // The file as rewritten at start, one line a name, then only the
        // values answered: a refusal is not recorded.
        std::map<std::string, std::string> start{{"arid", "0"}, {"orid", "0"}};
        // The map is in name order, as the rewritten file is. For the first case the whole file is
        // "arid 0", "orid 9998", then "orid 9999" for the one value answered.
        start[name] = c.counter.substr(5);
        std::string expected;
        for (const auto &[n, v] : start) expected += n + " " + v + "\n";
        for (const std::string &reply : c.replies)
            if (reply != "-1") expected += name + " " + reply + "\n";
        EXPECT_EQ(lgtest::read_file(counters), expected);
    }
}

TEST_F(ServicesTest, AnIdAddedBehindTheServersBackMovesTheCounterPastIt) {
    Dbptr db = open_db();
    add_origins(db, {120});
    dbclose(db);
    IdServer server(path(), dir.file("counters"));
    ASSERT_TRUE(server.running());
    EXPECT_EQ(ask(server.address(), "orid\0"s), "121");
    struct Case {
        const char *what;
        std::function<void(Dbptr)> change;  // on the database, opened without the server
        long next;
    };
    // The cases share one server and one database, so their order matters: each change must exceed
    // the ids already drawn. The first gives out 5001 and 5002, and the second then raises the
    // record to 7000.
    const Case cases[] = {
        {"an origin added with an explicit orid", [](Dbptr d) { add_origins(d, {5000}); }, 5001},
        {"the lastid record raised", [](Dbptr d) { add_lastid(d, "orid", 7000); }, 7001},
        {"an origin whose orid is changed in place",
         [](Dbptr d) {
             // This raises the largest orid without adding a record, so a look at newly appended
             // rows alone would miss it.
             Dbptr origin = dblookup(d, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
             origin.record = 0;
             ASSERT_EQ(dbputv(origin, nullptr, "orid", 9000L, nullptr), 0);
         },
         9001},
        {"the table rewritten with a larger orid",
         [](Dbptr d) {
             // The orids are now 9000, 5000 and 9500 in records 0 to 2. Deleting record 1 leaves
             // the largest one in place but moves it within the table.
             add_origins(d, {9500});
             Dbptr origin = dblookup(d, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
             origin.record = 1;
             ASSERT_EQ(dbdelete(origin), 0);
         },
         9501},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The change is made through a descriptor that names no server, and the database is closed
        // before it is opened again as a client of the server.
        db = open_db();
        c.change(db);
        dbclose(db);
        // A client that sees the new id refuses anything not above it; the
        // server's answer is above it, and so is the next.
        db = open_db("dbidserver " + server.address() + "\n");
        EXPECT_EQ(dbnextid(db, const_cast<char *>("orid")), c.next) << lgtest::take_messages();
        dbclose(db);
        // This request goes straight to the server, past the client's checks. After the client got
        // 5001 it must give 5002, which shows that the counter itself has moved.
        EXPECT_EQ(ask(server.address(), "orid\0"s), std::to_string(c.next + 1));
    }
}

}  // namespace
}  // namespace servicestest
