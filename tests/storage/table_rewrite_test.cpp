// Changes that rewrite a whole table file (compaction, deletion, sorting in
// place) put a fresh file in place of the old one: the file keeps its mode,
// nothing is left beside it, another process that had the table open moves
// to the new file when it next counts it or takes its lock, appends that
// waited for the lock land in the new file, and readers meanwhile see the
// table wholly before or after each change.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "access_fixture.h"
#include "storage/close_in_background.h"

namespace {

using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

constexpr long kBase = 300;  // records a table starts with

// The descriptor lines after "dblocks " for a mode: nfs locking wants an
// id server named, though none is asked here.
std::string descriptor_locks(const std::string &mode) {
    return mode == "nfs" ? "nfs\ndbidserver localhost:9" : mode;
}

class TableRewrite : public accesstest::AccessTest {
  protected:
    // Opens database `name` read-write with locking mode, its reading
    // table holding records with count 0 .. n-1 (name "rCOUNT"), in order.
    Dbptr filled(const std::string &locks, long n = kBase, const std::string &name = "db") {
        Dbptr db = open("r+", name, descriptor_locks(locks));
        Dbptr t = table(db, "reading");
        for (long i = 0; i < n; i++) add(t, "base", i);
        return t;
    }
    static long add(Dbptr t, const char *sta, long i) {
        char name[16];
        std::snprintf(name, sizeof name, "r%ld", i);
        return dbaddv(t, nullptr, "sta", sta, "name", name, "count", i, "value", 0.5 * static_cast<double>(i),
                      nullptr);
    }
    static long count_of(Dbptr t) {
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        return n;
    }
    // The count field of every record, in table order.
    static std::vector<long> counts(Dbptr t) {
        std::vector<long> out;
        for (t.record = 0; t.record < count_of(t); t.record++) {
            long c = -1;
            dbgetv(t, nullptr, "count", &c, nullptr);
            out.push_back(c);
        }
        return out;
    }
    // Removes the record with count c: dbdelete, or dbmark and dbcrunch.
    static bool remove_count(Dbptr t, long c, bool crunch) {
        const std::vector<long> all = counts(t);
        for (size_t r = 0; r < all.size(); r++) {
            if (all[r] != c) continue;
            t.record = static_cast<long>(r);
            if (!crunch) return dbdelete(t) == 0;
            if (dbmark(t) != 0) return false;
            t.record = dbALL;
            return dbcrunch(t) == 0;
        }
        return false;
    }
    static bool sort_by(Dbptr t, const char *key) {
        Tbl *keys = strtbl(const_cast<char *>(key), nullptr);
        const long rc = dbsort_in_place(t, keys, 0);
        freetbl(keys, nullptr);
        return rc == 0;
    }
    // What lies in the directory but descriptors, schema, table files and
    // lock files.
    std::vector<std::string> debris() const {
        std::vector<std::string> out;
        for (const std::string &name : lgtest::dir_entries(dir.path()))
            if (name != "access" && name.rfind("db", 0) != 0 && name.rfind(".%", 0) != 0) out.push_back(name);
        return out;
    }
};

// The same in the locking modes given.
class TableRewriteIn : public TableRewrite, public ::testing::WithParamInterface<const char *> {};
using TableRewriteLocked = TableRewriteIn;

TEST_F(TableRewrite, EachChangeKeepsTheFileModeAndLeavesNothingBeside) {
    const struct {
        const char *what;
        std::function<bool(Dbptr)> change;
        std::vector<long> after;
    } cases[] = {
        {"delete", [](Dbptr t) { return remove_count(t, 1, false); }, {0, 2, 3}},
        {"crunch", [](Dbptr t) { return remove_count(t, 2, true); }, {0, 1, 3}},
        {"sort", [](Dbptr t) { return sort_by(t, "name"); }, {0, 1, 10, 11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("db_") + c.what;
        Dbptr t = filled("local", std::string(c.what) == "sort" ? 0 : 4, name);
        if (std::string(c.what) == "sort")
            for (long i : {11L, 1L, 10L, 0L}) add(t, "base", i);
        ASSERT_EQ(chmod(table_file("reading", name).c_str(), 0640), 0);
        ASSERT_TRUE(c.change(t)) << take_messages();
        EXPECT_EQ(counts(t), c.after);
        struct stat st;
        ASSERT_EQ(stat(table_file("reading", name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(debris(), std::vector<std::string>{});
        // The process goes on with the new file: an append lands after
        // the kept records and is counted.
        EXPECT_EQ(add(t, "late", 99), static_cast<long>(c.after.size()));
        EXPECT_EQ(read_file(table_file("reading", name)).size(), (c.after.size() + 1) * accesstest::kReadingSize);
    }
}

TEST_P(TableRewriteLocked, AFreshFileLeftByADeadRewriterGoesWithTheNextLock) {
    // Only children open the database, each anew, as separate programs do.
    write_file(dir.file("access"), accesstest::kSchema);
    write_file(dir.file("db"), "# descriptor\nschema access\ndblocks " + descriptor_locks(GetParam()) + "\n");
    const std::string path = dir.file("db");
    auto append = [&](long i) {
        return accesstest::in_child([&] {
            Dbptr db;
            if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 10;
            Dbptr t = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
            return add(t, "next", i) == i ? 0 : 11;
        });
    };
    ASSERT_EQ(append(0), 0);
    const std::string left = dir.file(".db.reading.rewrite");
    write_file(left, "half a table");
    ASSERT_EQ(append(1), 0);
    EXPECT_NE(access(left.c_str(), F_OK), 0) << "still there: " << left;
    EXPECT_EQ(read_file(table_file("reading")).size(), 2 * accesstest::kReadingSize);
}

// A pipe each way between the test and one child, for "go on" steps.
struct Steps {
    int to_child[2], to_parent[2];
    Steps() {
        if (pipe(to_child) != 0 || pipe(to_parent) != 0) std::abort();
    }
    static bool say(int fd) { return write(fd, "x", 1) == 1; }
    static bool hear(int fd) {
        char c;
        return read(fd, &c, 1) == 1;
    }
};

TEST_P(TableRewriteIn, AProcessThatHadTheTableOpenReadsTheNewFileAtItsNextCount) {
    {
        Dbptr t = filled(GetParam(), 5);
        const std::string path = dir.file("db");
        Steps steps;
        const pid_t reader = accesstest::start_child([&] {
            Dbptr db;
            if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db) != 0) return 10;
            Dbptr r = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
            if (counts(r) != std::vector<long>{0, 1, 2, 3, 4}) return 11;
            Steps::say(steps.to_parent[1]);
            if (!Steps::hear(steps.to_child[0])) return 12;
            // Deleted and crunched meanwhile: the next count reads anew.
            return counts(r) == std::vector<long>{0, 2, 4} ? 0 : 13;
        });
        ASSERT_TRUE(Steps::hear(steps.to_parent[0]));
        ASSERT_TRUE(remove_count(t, 1, false)) << take_messages();
        ASSERT_TRUE(remove_count(t, 3, true)) << take_messages();
        Steps::say(steps.to_child[1]);
        EXPECT_EQ(accesstest::wait_child(reader), 0);
    }
}

// Appends by other processes while the table is deleted from, crunched and
// sorted over and over: each acknowledged record is there once at the end.
TEST_P(TableRewriteLocked, AppendsMadeDuringRewritesAreAllKept) {
    constexpr int kAppenders = 3;
    constexpr long kEach = 300;
    {
        Dbptr t = filled(GetParam(), 60);
        const std::string path = dir.file("db");
        std::vector<pid_t> appenders;
        for (int k = 0; k < kAppenders; k++) {
            appenders.push_back(accesstest::start_child([&, k] {
                Dbptr db;
                if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 10;
                Dbptr a = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
                char sta[8];
                std::snprintf(sta, sizeof sta, "A%d", k);
                for (long i = 0; i < kEach; i++)
                    if (add(a, sta, 1000 * (k + 1) + i) < 0) return 11;
                return 0;
            }));
        }
        // Each round takes out one of the table's own records.
        for (long round = 0; round < 60; round++) {
            const bool ok = round % 3 == 2 ? sort_by(t, round % 2 ? "name" : "count")
                                            : remove_count(t, round, round % 3 == 1);
            ASSERT_TRUE(ok) << "round " << round << ": " << take_messages();
        }
        for (pid_t a : appenders) EXPECT_EQ(accesstest::wait_child(a), 0);
        std::multiset<long> seen;
        for (long c : counts(t)) seen.insert(c);
        std::multiset<long> wanted;
        for (long i = 0; i < 60; i++)
            if (i % 3 == 2) wanted.insert(i);
        for (int k = 0; k < kAppenders; k++)
            for (long i = 0; i < kEach; i++) wanted.insert(1000 * (k + 1) + i);
        EXPECT_EQ(seen, wanted);
        EXPECT_EQ(read_file(table_file("reading")).size() % accesstest::kReadingSize, 0u);
    }
}

// Readers in other processes count the table and read every record while
// it is deleted from, crunched and sorted: each look finds a whole state,
// the records with count kBase - n .. kBase - 1 when it counts n.
TEST_P(TableRewriteIn, ReadersSeeEachChangeWholeOrNotAtAll) {
    {
        Dbptr t = filled(GetParam());
        const std::string path = dir.file("db");
        const std::string done = dir.file("done");
        // Said on every way out, so that the readers stop also when a
        // round fails.
        struct Done {
            std::string path;
            ~Done() { write_file(path, ""); }
        } said{done};
        std::vector<pid_t> readers;
        for (int k = 0; k < 2; k++) {
            readers.push_back(accesstest::start_child([&] {
                Dbptr db;
                if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db) != 0) return 10;
                Dbptr r = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
                long looks = 0;
                while (access(done.c_str(), F_OK) != 0 || looks == 0) {
                    const long n = count_of(r);
                    std::set<long> got;
                    long marked = 0;  // the one a crunch is about to remove
                    for (r.record = 0; r.record < n; r.record++) {
                        long c = -1;
                        char name[32] = "", sta[16] = "";
                        if (dbgetv(r, nullptr, "count", &c, "name", name, "sta", sta, nullptr) != 0) return 11;
                        // dbmark stores the null record over a record in place, with no
                        // lock (as every store in place): a read may catch it half
                        // stored.  Read again once it is done: a record being marked
                        // is then null.
                        if ("r" + std::to_string(c) != name || std::strcmp(sta, "base") != 0) {
                            usleep(2000);
                            if (dbgetv(r, nullptr, "count", &c, "name", name, "sta", sta, nullptr) != 0) return 11;
                        }
                        if (c == -1 && std::strcmp(sta, "-") == 0) {
                            marked++;
                            continue;
                        }
                        // A record spliced from two would disagree with itself.
                        if ("r" + std::to_string(c) != name || std::strcmp(sta, "base") != 0) return 12;
                        got.insert(c);
                    }
                    r.record = dbALL;
                    std::set<long> whole;
                    for (long c = kBase - n + marked; c < kBase; c++) whole.insert(c);
                    if (got != whole) return 13;
                    looks++;
                }
                return 0;
            }));
        }
        for (long round = 0; round < 90; round++) {
            if (round % 3 == 2) {
                EXPECT_TRUE(sort_by(t, round % 2 ? "name" : "count")) << take_messages();
            } else {
                EXPECT_TRUE(remove_count(t, round - round / 3, round % 3 == 1)) << take_messages();
            }
        }
        write_file(done, "");
        for (pid_t r : readers) EXPECT_EQ(accesstest::wait_child(r), 0);
        EXPECT_EQ(count_of(t), kBase - 60);
    }
}

// Descriptors of this process on files that are gone: a replaced table
// file that has not been let go.
long deleted_files_open() {
    long n = 0;
    for (const std::string &fd : lgtest::dir_entries("/proc/self/fd")) {
        char target[4096];
        const ssize_t len = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        if (len > 0 && std::string(target, static_cast<size_t>(len)).find("(deleted)") != std::string::npos) n++;
    }
    return n;
}

// Waits up to ten seconds for the replaced files to be let go.
bool replaced_files_closed() {
    for (int i = 0; i < 1000 && deleted_files_open() > 0; i++) usleep(10000);
    return deleted_files_open() == 0;
}

// A large table's replaced file is closed off the caller's path: the
// change is whole when the call returns, its lock on the old file let go
// at once, and the old file closed soon after, in the rewriting process
// and in one that follows the new file at its next count.
TEST_P(TableRewriteLocked, ALargeReplacedFileIsLetGoOnceTheChangeIsMade) {
    const long n = static_cast<long>(lg_storage::kCloseInBackground) / accesstest::kReadingSize + 10;
    std::string text;
    for (long i = 0; i < n; i++) text += accesstest::reading_record("big", "r", i, 0, 0.0, 0.0, 0.0);
    Dbptr t = filled(GetParam(), 0);
    write_file(table_file("reading"), text);
    ASSERT_EQ(count_of(t), n);
    ASSERT_EQ(deleted_files_open(), 0);

    const pid_t follower = lgtest::start_child([&] {
        Dbptr db = open("r", "db", descriptor_locks(GetParam()));
        Dbptr other = table(db, "reading");
        if (count_of(other) != n) return 1;
        // Waits for the parent's deletion: the file shrinks by a record.
        for (int i = 0; i < 3000 && read_file(table_file("reading")).size() != (n - 1) * accesstest::kReadingSize; i++)
            usleep(10000);
        if (count_of(other) != n - 1) return 2;
        return replaced_files_closed() ? 0 : 3;
    });
    usleep(100000);
    t.record = 0;
    ASSERT_EQ(dbdelete(t), 0) << take_messages();
    t.record = dbALL;
    EXPECT_EQ(count_of(t), n - 1);
    t.record = 0;
    long first = -1;
    ASSERT_EQ(dbgetv(t, nullptr, "count", &first, nullptr), 0);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(replaced_files_closed());
    EXPECT_EQ(lgtest::wait_child(follower), 0);
    // Another process takes the table's lock and appends to the new file.
    EXPECT_EQ(lgtest::in_child([&] {
                  Dbptr other = table(open("r+", "db", descriptor_locks(GetParam())), "reading");
                  return add(other, "late", n) == n - 1 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(count_of(t), n);
}

INSTANTIATE_TEST_SUITE_P(Modes, TableRewriteIn, ::testing::Values("none", "local", "nfs"));
INSTANTIATE_TEST_SUITE_P(Modes, TableRewriteLocked, ::testing::Values("local", "nfs"));

}  // namespace
