// A writer killed in the middle of appending a record larger than a page
// leaves part of that record at the end of the table.  With locking on, the
// next writer moves that part aside under the lock, cuts the table back to
// its whole records and appends; without locking the length is refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "access_fixture.h"

namespace {

using lgtest::read_file;
using lgtest::write_file;

// 16 wide fields: a record of about a megabyte, so one write of it spans
// hundreds of pages and a kill can land inside it.
constexpr int kBlobs = 16;
constexpr long kBlobWidth = 60000;
constexpr long kRecordSize = 7 + kBlobs * (kBlobWidth + 1);

std::string big_schema() {
    std::string s = "Schema big ;\nAttribute sta String (6) Format ( \"%-6s\" ) Null ( \"-\" ) ;\n";
    std::string fields;
    for (int i = 0; i < kBlobs; i++) {
        const std::string name = "blob" + std::to_string(i);
        s += "Attribute " + name + " String (" + std::to_string(kBlobWidth) + ") Format ( \"%-" +
             std::to_string(kBlobWidth) + "s\" ) Null ( \"-\" ) ;\n";
        fields += " " + name;
    }
    return s + "Relation bigt Fields ( sta" + fields + " ) ;\n";
}

class TornAppend : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        write_file(dir.file("big"), big_schema());
        std::string descriptor = "# descriptor\nschema big\ndblocks " + std::string(GetParam()) + "\n";
        if (std::string(GetParam()) == "nfs") descriptor += "dbidserver localhost:9\n";
        write_file(dir.file("db"), descriptor);
    }

    std::string table_file() const { return dir.file("db.bigt"); }

    // In a new process: opens the database and adds records of letter c
    // (forever when n is negative).  Exits 0 when every add returned the
    // number the record got; the child's standard error goes to errfile.
    pid_t writer(char c, long n, const std::string &errfile = "") const {
        const std::string path = dir.file("db");
        return lgtest::start_child([=] {
            if (!errfile.empty()) {
                int fd = ::open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 2);
                close(fd);
            }
            Dbptr db;
            if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 1;
            db = dblookup(db, nullptr, const_cast<char *>("bigt"), nullptr, nullptr);
            const std::string blob(kBlobWidth, c);
            for (long i = 0; n < 0 || i < n; i++) {
                long before = 0;
                dbquery(db, dbRECORD_COUNT, &before);
                long got = dbaddv(db, nullptr, "sta", "w", "blob0", blob.c_str(), "blob7", blob.c_str(), "blob15",
                                  blob.c_str(), nullptr);
                if (got < 0) {
                    elog_print(stderr, 0);
                    return 2;
                }
                if (got != before) return 3;
            }
            return 0;
        });
    }

    lgtest::TempDir dir;
    lgtest::ScopedEnv locks_{"DBLOCKS", std::nullopt};
};

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_P(TornAppend, NextWriterHealsWhatAKilledWriterLeft) {
    ASSERT_EQ(lgtest::wait_child(writer('a', 2)), 0);
    std::mt19937 random(7);
    int torn = 0;
    for (int kill_no = 0; kill_no < 200 && torn < 2; kill_no++) {
        // Back to two records each round, so that the file stays small.
        ASSERT_EQ(truncate(table_file().c_str(), 2 * kRecordSize), 0);
        pid_t w = writer('k', -1);
        // Once it is appending (whatever its start-up costs), kill it at a
        // random moment of its next few writes.
        struct stat st;
        for (int wait = 0; wait < 100000 && stat(table_file().c_str(), &st) == 0 &&
                           static_cast<long>(st.st_size) <= 2 * kRecordSize;
             wait++)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        kill(w, SIGKILL);
        lgtest::wait_child(w);

        const std::string before = read_file(table_file());
        const size_t whole = before.size() / kRecordSize * kRecordSize;
        const bool was_torn = whole != before.size();
        const std::string err = dir.file("heal.err");
        // The next writer's first add succeeds and numbers its record
        // after every whole one.
        ASSERT_EQ(lgtest::wait_child(writer('h', 1, err)), 0) << read_file(err);
        const std::string after = read_file(table_file());
        ASSERT_EQ(after.size(), whole + kRecordSize) << "kill #" << kill_no;
        ASSERT_EQ(after.compare(0, whole, before, 0, whole), 0) << "a whole record changed, kill #" << kill_no;
        const std::string message = read_file(err);
        if (!was_torn) {
            EXPECT_EQ(message, "") << "kill #" << kill_no;
            continue;
        }

        torn++;
        const std::string kept = table_file() + ".torn-" + std::to_string(torn);
        EXPECT_EQ(read_file(kept), before.substr(whole)) << kept;
        EXPECT_EQ(count_of(message, "was never finished"), 1u) << message;
        EXPECT_NE(message.find(kept), std::string::npos) << message;
    }
    EXPECT_GT(torn, 0) << "no kill landed inside a write";
}

TEST_P(TornAppend, PlantedTailIsMovedAsideWithoutOverwritingAnEarlierOne) {
    ASSERT_EQ(lgtest::wait_child(writer('a', 1)), 0);
    const std::string whole = read_file(table_file());
    for (int round = 1; round <= 2; round++) {
        const std::string tail(5736 + round, static_cast<char>('0' + round));
        write_file(table_file(), read_file(table_file()) + tail);
        const std::string err = dir.file("heal.err");
        ASSERT_EQ(lgtest::wait_child(writer('h', 1, err)), 0) << read_file(err);
        EXPECT_EQ(read_file(table_file() + ".torn-" + std::to_string(round)), tail);
        EXPECT_EQ(read_file(table_file()).size(), static_cast<size_t>(round + 1) * kRecordSize);
    }
    EXPECT_EQ(read_file(table_file()).compare(0, whole.size(), whole), 0);
}

INSTANTIATE_TEST_SUITE_P(LockingModes, TornAppend, ::testing::Values("local", "nfs"));

// Without locking nothing can tell a live writer from debris: the length is
// refused as before and the file left as it is.
TEST(TornAppendUnlocked, TableWithPartialTailIsRefusedAndKept) {
    lgtest::TempDir dir;
    lgtest::ScopedEnv locks("DBLOCKS", std::nullopt);
    write_file(dir.file("access"), accesstest::kSchema);
    write_file(dir.file("db"), "# descriptor\nschema access\ndblocks none\n");
    const std::string file = dir.file("db.plain");
    const std::string content = accesstest::plain_record("AAK", 1.0) + "BBK  ";
    write_file(file, content);
    struct timeval old[2] = {{1000, 0}, {1000, 0}};  // quiet for long: no waiting for a writer
    utimes(file.c_str(), old);
    const std::string err = dir.file("err");
    const int status = lgtest::in_child([&] {
        int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
        Dbptr db;
        std::string path = dir.file("db");
        if (dbopen(path.data(), const_cast<char *>("r+"), &db) != 0) return 1;
        return dbaddv(db, const_cast<char *>("plain"), "sta", "CCK", "value", 2.0, nullptr) < 0 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(file), content);
    EXPECT_FALSE(access((file + ".torn-1").c_str(), F_OK) == 0);
    EXPECT_NE(read_file(err).find("has invalid length 21."), std::string::npos) << read_file(err);
}

}  // namespace

namespace {

// The tail may also appear after this process mapped the table: the append
// itself finds it under the lock and moves it aside first.
class TornAfterMapping : public accesstest::AccessTest {};

TEST_F(TornAfterMapping, TheAppendMovesTheTailAsideFirst) {
    for (const char *mode : {"local", "nfs"}) {
        SCOPED_TRACE(mode);
        lgtest::ScopedEnv idserver("DBIDSERVER", std::string("localhost:9"));
        const std::string name = std::string("db_") + mode;
        Dbptr db = open("r+", name, std::string(mode));
        Dbptr plain = table(db, "plain");
        const std::string first = accesstest::plain_record("AAK", 1);
        ASSERT_EQ(dbadd(plain, const_cast<char *>(first.c_str())), 0) << lgtest::take_messages();
        const std::string file = table_file("plain", name);
        write_file(file, read_file(file) + "BBK  ");  // a writer died here
        const std::string second = accesstest::plain_record("CCK", 2);
        const std::string err = lgtest::stderr_of(
            [&] { EXPECT_EQ(dbadd(plain, const_cast<char *>(second.c_str())), 1) << lgtest::take_messages(); });
        EXPECT_EQ(read_file(file), first + second);
        EXPECT_EQ(read_file(file + ".torn-1"), "BBK  ");
        EXPECT_NE(err.find("was never finished"), std::string::npos) << err;
    }
}

}  // namespace
