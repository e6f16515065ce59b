// The bus-error guard: records that left a shortened file fail every reading
// and writing call instead of ending the process, each thread recovers on
// its own, and bus errors that are not the library's reach the disposition
// the process had before.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::take_messages;
using lgtest::write_file;

constexpr long kRecords = 200;
// Whole records, so that the remap after the cut accepts the length: the
// last page holding data ends at 12288, and record 143 starts past it.
constexpr long kKept = 96;
// Record 143 starts at 143 * 86 = 12298, while 142 starts at 12212 and still has bytes before
// 12288. Records 96 to 141 lie in the rest of the last page, where touching the mapping gives
// zeros instead of SIGBUS, so the tests take their vanished records from 143 on.
constexpr long kFirstBeyondLastPage = 143;

// The count field holds the record's own number, so a test can tell from the value read that it
// got the right record.
std::string readings(long n) {
    std::string file;
    for (long i = 0; i < n; i++) file += reading_record("AAK", "Aachen", i, 2006347, 3.5, 1000.25 + i, 0);
    return file;
}

class BusGuard : public accesstest::AccessTest {
  protected:
    // Maps 200 readings, then cuts the file behind the mapping's back.
    Dbptr open_and_shrink(const std::string &mode) {
        write_file(table_file("reading"), readings(kRecords));
        Dbptr db = open(mode);
        long count = 0;
        // The count has to be asked before the cut: it makes the library take in all 200 records,
        // and the later calls then go by that length instead of finding the short file.
        EXPECT_EQ(dbquery(table(db, "reading"), dbRECORD_COUNT, &count), kRecords);
        EXPECT_EQ(truncate(table_file("reading").c_str(), kKept * accesstest::kReadingSize), 0);
        return db;
    }
    // A negative record selects the wording for a record being added. The text is only the start
    // of the message, so it is compared as a prefix.
    std::string shrunk(const char *what, long record) {
        return "table reading in database " + dir.file("db") + " has shrunk unexpectedly: failed to " + what +
               (record >= 0 ? " record #" + std::to_string(record) : std::string(" new record"));
    }
    static bool starts_with(const std::string &s, const std::string &prefix) {
        return s.compare(0, prefix.size(), prefix) == 0;
    }
};

TEST_F(BusGuard, EveryAccessToAVanishedRecordFails) {
    Dbptr db = open_and_shrink("r+");
    // 150 is below the 200 records counted and starts at byte 12900, past the last page, so the
    // calls get through the range check and fail on touching the memory.
    const long gone = 150;
    Dbptr rec = record(db, "reading", gone);
    Dbptr value_field = dblookup(rec, nullptr, nullptr, const_cast<char *>("value"), nullptr);
    long count = -1;
    char text[accesstest::kReadingSize + 1];
    Dbvalue v;
    v.d = 1;
    struct Case {
        const char *what;
        std::function<int()> call;
        const char *action;
    };
    const Case cases[] = {
        {"dbgetv", [&] { return dbgetv(rec, nullptr, "count", &count, nullptr); }, "read"},
        {"dbget", [&] { return dbget(rec, text); }, "read"},
        {"dbputv", [&] { return dbputv(rec, nullptr, "value", 2.0, nullptr); }, "update"},
        {"dbput", [&] { return dbput(value_field, const_cast<char *>("1")); }, "update"},
        {"dbputx", [&] { return dbputx(value_field, &v); }, "update"},
    };
    // None of these failures brings the mapping up to date, so each call in turn meets the same
    // fault and logs its own line about record 150, not a bad record id.
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), dbINVALID) << c.what;
        const std::string log = take_messages();
        EXPECT_TRUE(starts_with(log, shrunk(c.action, gone))) << c.what << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
    }
    EXPECT_EQ(count, -1);

    // The records still in the file read as before, and a count brings
    // the mapping in step: the vanished records are then out of range.
    ASSERT_EQ(dbgetv(record(db, "reading", 50), nullptr, "count", &count, nullptr), 0) << take_messages();
    EXPECT_EQ(count, 50);
    EXPECT_EQ(dbquery(table(db, "reading"), dbRECORD_COUNT, &count), kKept);
    EXPECT_EQ(dbgetv(rec, nullptr, "count", &count, nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Bad record id 150 in db pointer\n");
}

TEST_F(BusGuard, EachThreadRecoversOnItsOwn) {
    Dbptr db = open_and_shrink("r");
    constexpr int kThreads = 4, kRounds = 100;
    std::atomic<int> failures{0}, successes{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; i++) {
                long count = -1;
                // Walks through the 57 records from 143 to 199, each thread from its own starting
                // point: thread 1 in round 20 takes 143 + 120 % 57 = 149.
                const long gone = kFirstBeyondLastPage + (t * kRounds + i) % (kRecords - kFirstBeyondLastPage);
                if (dbgetv(record(db, "reading", gone), nullptr, "count", &count, nullptr) == dbINVALID &&
                    count == -1)
                    failures++;
                else
                    wrong++;
                // A good read straight after the fault shows that the thread can go on using the
                // library. Record i % 96 holds that number as its count, so round 97 expects 1.
                if (dbgetv(record(db, "reading", i % kKept), nullptr, "count", &count, nullptr) == 0 &&
                    count == i % kKept)
                    successes++;
                else
                    wrong++;
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(failures, kThreads * kRounds);
    EXPECT_EQ(successes, kThreads * kRounds);
    EXPECT_EQ(wrong, 0);
    const std::string log = take_messages();
    // One line for each failed read, 400 in all, and none for the good ones.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kThreads * kRounds);
}

// A page of a file that is then cut to nothing: touching it raises SIGBUS
// outside any guarded access.
volatile char *vanished_page(const std::string &path) {
    // Returns null when a step fails. The file is 4096 bytes long while it is mapped and empty
    // afterwards; the mapping outlives the descriptor. The result points to volatile so that the
    // compiler keeps a read whose value is not used.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, 4096) != 0) return nullptr;
    void *p = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED || ftruncate(fd, 0) != 0) return nullptr;
    close(fd);
    return static_cast<volatile char *>(p);
}

// The guard installed, by a read of a record that is there.
void install_guard(const lgtest::TempDir &dir) {
    write_file(dir.file("access"), accesstest::kSchema);
    write_file(dir.file("db"), "access\n");
    write_file(dir.file("db.plain"), accesstest::plain_record("AAK", 1));
    Dbptr db;
    std::string path = dir.file("db");
    // This runs in the child of a death test, where the exit code tells what went wrong: 20 for
    // the open, 21 for the read.
    if (dbopen(path.data(), const_cast<char *>("r"), &db) != 0) _exit(20);
    db = dblookup(db, nullptr, const_cast<char *>("plain"), nullptr, nullptr);
    db.record = 0;
    double value = 0;
    if (dbgetv(db, nullptr, "value", &value, nullptr) != 0 || value != 1) _exit(21);
}

volatile char *expected_address;

// Ends the process instead of returning, because a return would run the faulting read again. It
// uses write and _exit, which may be called in a signal handler, rather than stdio.
void previous_handler(int, siginfo_t *info, void *) {
    const char *message = info->si_code == BUS_ADRERR && info->si_addr == expected_address
                              ? "previous handler saw the fault\n"
                              : "previous handler saw something else\n";
    if (write(2, message, std::strlen(message)) < 0) _exit(5);
    _exit(3);
}

// A non-null action wins and gets the siginfo form; otherwise handler is used, which may be
// SIG_DFL or SIG_IGN. The tests call this before install_guard, since the disposition has to be in
// place when the guard is installed to count as the previous one.
void set_disposition(void (*handler)(int), void (*action)(int, siginfo_t *, void *)) {
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    if (action) {
        sa.sa_sigaction = action;
        sa.sa_flags = SA_SIGINFO;
    } else {
        sa.sa_handler = handler;
    }
    sigaction(SIGBUS, &sa, nullptr);
}

class BusGuardDeathTest : public ::testing::Test {
  protected:
    // In this style the child runs the test binary afresh, so no guard installed by an earlier
    // test in this process is there before set_disposition is called.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    lgtest::TempDir dir;
};

TEST_F(BusGuardDeathTest, AFaultOutsideAGuardedAccessReachesThePreviousHandler) {
    EXPECT_EXIT(
        {
            set_disposition(nullptr, previous_handler);
            install_guard(dir);
            expected_address = vanished_page(dir.file("page"));
            if (!expected_address) _exit(22);
            (void)expected_address[0];
            _exit(0);
        },
        ::testing::ExitedWithCode(3), "previous handler saw the fault");
}

TEST_F(BusGuardDeathTest, AFaultOutsideAGuardedAccessEndsTheProcessByDefault) {
    EXPECT_EXIT(
        {
            set_disposition(SIG_DFL, nullptr);
            install_guard(dir);
            volatile char *page = vanished_page(dir.file("page"));
            if (!page) _exit(22);
            (void)page[0];
            _exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

// Ignoring cannot mean going on when a read caused the signal, since the same read would fault
// again without end.
TEST_F(BusGuardDeathTest, AnIgnoredFaultStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            set_disposition(SIG_IGN, nullptr);
            install_guard(dir);
            volatile char *page = vanished_page(dir.file("page"));
            if (!page) _exit(22);
            (void)page[0];
            _exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

// raise() sends SIGBUS with no faulting read behind it, so ignoring it lets the process go on. The
// first child then reads record 199, cuts the file to nothing and reads again: dbINVALID there
// shows that the guard still works. Exit codes 23 to 25 name the step that went wrong.
TEST_F(BusGuardDeathTest, ASentBusErrorFollowsThePreviousDisposition) {
    // Ignored: the process goes on, and the guard is still in place.
    EXPECT_EXIT(
        {
            set_disposition(SIG_IGN, nullptr);
            install_guard(dir);
            raise(SIGBUS);
            write_file(dir.file("db.reading"), readings(kRecords));
            Dbptr db;
            std::string path = dir.file("db");
            dbopen(path.data(), const_cast<char *>("r"), &db);
            db = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
            db.record = kRecords - 1;
            long count = 0;
            if (dbgetv(db, nullptr, "count", &count, nullptr) != 0) _exit(23);
            if (truncate(dir.file("db.reading").c_str(), 0) != 0) _exit(24);
            if (dbgetv(db, nullptr, "count", &count, nullptr) != dbINVALID) _exit(25);
            std::fprintf(stderr, "survived\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "survived");
    // Default: the signal ends the process as it would have.
    EXPECT_EXIT(
        {
            set_disposition(SIG_DFL, nullptr);
            install_guard(dir);
            raise(SIGBUS);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
