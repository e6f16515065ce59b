// dbread_columns on worker threads: many workers read what a loop of
// dbgetv reads, with DBNOTHREADS too; several callers at once on one
// database; a worker whose thread can't be started is read on the calling
// thread; a wait that fails fails the call; the first record that can't
// be read is the one named, whichever worker meets it, and one that has
// left the file.  ReadColumnsThreads ends in Threads: the ThreadSanitizer
// run has it.
#include <unistd.h>

#include <cstring>
#include <thread>

#include "columns_fixture.h"
#include "failing_threads.h"
#include "views/p_views.h"

namespace columnstest {
namespace {

using viewstest::FailingThreads;

// Builds a 60000-record table and checks dbread_columns on it against a reference taken another
// way: a loop of dbgetv, or an earlier column read already known to have succeeded. The tests then
// disturb the read, with other callers at work, thread starts or waits made to fail, unreadable
// values, or a file cut short, and compare status, columns and messages with that reference.
// Messages gather until take_messages collects them, so a test clears them before provoking the
// one it wants to compare. Tests that need particular workers depend on the table being large
// enough to be split among at least three.
constexpr long kRecords = 60000;
const std::vector<std::string> kFields = {"sta", "n", "day", "value", "amp", "time"};

// Record i of the big table: values, some nulls, some texts that only the
// full conversion reads; bad_value rows hold a value that is no number.
std::string big_reading(const std::vector<long> &bad_value = {}) {
    std::string rows;
    rows.reserve(static_cast<size_t>(kRecords * kReadingSize));
    const char *stations[] = {"AAK", "BBB", "CCC", "-", "ST06"};
    for (long i = 0; i < kRecords; i++) {
        bool bad = false;
        for (long b : bad_value) bad = bad || b == i;
        // The bad rows are tested first, so an index that is also a multiple of 97 still gets
        // "abc". Otherwise i = 97 gives the texts "97x" and "1.5e2", while i = 12 gives CCC, 12,
        // 2024013, 0.012, 15 and 1.7e9 + 6. The value -1 for the second field comes at multiples
        // of 11, and -1.0 for the fifth at multiples of 13.
        if (bad)
            rows += reading_row("S", "1", "1", "abc", "1.0", "1.0");
        else if (i % 97 == 0)
            rows += reading_row("x", std::to_string(i) + "x", "2024001", "1.5e2", "-1.000", "1.7e9");
        else
            rows += reading_row(stations[i % 5], i % 11 == 0 ? -1 : i, 2024001 + i % 365, 0.001 * i,
                                i % 13 == 0 ? -1.0 : 1.25 * (i % 100), 1.7e9 + 0.5 * i);
    }
    return rows;
}

// workers() repeats the library's split of the table instead of assuming a number, since the
// result depends on the machine. Its arguments must stay in step with those dbread_columns uses: a
// test below compares the count with the number of threads really started.
class ReadColumnsThreads : public ColumnsTest {
  protected:
    // The workers a read of every record makes.
    static long workers() { return lg_views::split_records(kRecords, lg_views::max_workers(), 16384).nthreads; }
};

TEST_F(ReadColumnsThreads, ManyWorkersReadWhatALoopOfDbgetvReads) {
    Dbptr reading = table(open({{"reading", big_reading()}}), "reading");
    ASSERT_EQ(count_of(reading), kRecords);
    // With fewer workers the comparisons below would say little about joining the parts of several
    // threads, so a smaller split fails the test here.
    ASSERT_GE(workers(), 3);
    expect_like_dbgetv(reading, 0, kRecords, kFields, "all cores");
    expect_like_dbgetv(reading, 12345, 40000, kFields, "a range over workers");
    // Set only after the two threaded reads, as it holds from here to the end of the test.
    lgtest::ScopedEnv single("DBNOTHREADS", std::string("1"));
    expect_like_dbgetv(reading, 0, kRecords, kFields, "DBNOTHREADS");
}

TEST_F(ReadColumnsThreads, SeveralCallersAtOnceOnOneDatabase) {
    std::string assoc;
    // Only every third arrival gets a row, 20000 in all: i = 3 writes the numbers 3 and 1.
    for (long i = 0; i < kRecords; i += 3) {
        char row[64];
        std::snprintf(row, sizeof row, "%8ld %8ld %-6s\n", i, i / 3, "AS");
        assoc += row;
    }
    std::string arrival;
    for (long i = 0; i < kRecords; i++) {
        char row[64];
        std::snprintf(row, sizeof row, "%-6s %17.5f %8ld %10.3f\n", "AR", 1e9 + i, i, 0.25 * i);
        arrival += row;
    }
    Dbptr db = open({{"reading", big_reading()}, {"arrival", arrival}, {"assoc", assoc}});
    Dbptr reading = table(db, "reading");
    Tbl *k1 = newtbl(1), *k2 = newtbl(1);
    pushtbl(k1, const_cast<char *>("arid"));
    pushtbl(k2, const_cast<char *>("arid"));
    Dbptr view = dbjoin(table(db, "arrival"), table(db, "assoc"), &k1, &k2, 1, nullptr, nullptr);
    // A null second argument frees the table alone. Its element is a string literal, which must
    // not be freed.
    freetbl(k1, nullptr);
    freetbl(k2, nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    // assoc has only 20000 rows, so 60000 here shows that arrivals without a match kept their row.
    // Those rows give the view null assoc fields to read.
    ASSERT_EQ(count_of(view), kRecords);
    const std::vector<std::string> view_fields = {"arrival.sta", "assoc.sta", "time", "orid", "amp"};

    int status = 0;
    // Both references are read before any caller starts. The threads then share them read-only and
    // need no lock.
    const auto want_table = read_columns(reading, 0, kRecords, kFields, &status);
    ASSERT_EQ(status, 0) << take_messages();
    const auto want_view = read_columns(view, 0, kRecords, view_fields, &status);
    ASSERT_EQ(status, 0) << take_messages();
    expect_like_dbgetv(view, 0, 3000, view_fields, "the view, first rows");

    constexpr int kCallers = 8;
    // Sized before the threads start, so the vector never reallocates under them. Each caller
    // writes its own element only, and the main thread does the expectations after the joins.
    std::vector<std::string> faults(kCallers);
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; t++)
        callers.emplace_back([&, t] {
            const bool on_view = t % 2 == 1;
            // Each caller reads a different range, shortened by 1000 t at both ends: caller 7
            // starts at record 7000 and reads 46000, ending before 53000. Even callers read the
            // table and odd ones the view.
            const long first = 1000L * t, count = kRecords - 2000L * t;
            int got_status = 0;
            const auto got = read_columns(on_view ? view : reading, first, count, on_view ? view_fields : kFields,
                                          &got_status);
            if (got_status != 0) {
                faults[static_cast<size_t>(t)] = "failed";
                return;
            }
            const auto &want = on_view ? want_view : want_table;
            for (size_t k = 0; k < got.size(); k++)
                for (long i = 0; i < count; i++) {
                    // Row i of this caller's result is row first + i of the reference, which began
                    // at record 0.
                    const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(first + i);
                    const Column &g = got[k], &w = want[k];
                    bool same = g.nulls[a] == w.nulls[b];
                    if (g.kind == dbINTEGER) same = same && g.ints[a] == w.ints[b];
                    // Reals are compared by their bytes, so even a difference that == would
                    // overlook, such as the sign of zero, counts as a fault.
                    if (g.kind == dbREAL) same = same && std::memcmp(&g.reals[a], &w.reals[b], sizeof(double)) == 0;
                    if (g.kind == dbSTRING) same = same && g.text(i) == w.text(first + i);
                    if (!same) {
                        faults[static_cast<size_t>(t)] = g.name + " of record #" + std::to_string(first + i);
                        return;
                    }
                }
        });
    for (auto &c : callers) c.join();
    for (int t = 0; t < kCallers; t++) EXPECT_EQ(faults[static_cast<size_t>(t)], "") << "caller " << t;
    EXPECT_EQ(take_messages(), "");
}

TEST_F(ReadColumnsThreads, AWorkerWhoseThreadCannotStartIsReadOnTheCallingThread) {
    Dbptr reading = table(open({{"reading", big_reading()}}), "reading");
    int status = 0;
    const auto want = read_columns(reading, 0, kRecords, kFields, &status);
    ASSERT_EQ(status, 0) << take_messages();
    const long n = workers();
    // The first, second and last worker, then all of them, which leaves the whole read to the
    // calling thread.
    for (long fail : {0L, 1L, n - 1, FailingThreads::kEvery}) {
        const std::string what = "start #" + std::to_string(fail) + " fails";
        FailingThreads failing(fail, FailingThreads::kNone);
        const auto got = read_columns(reading, 0, kRecords, kFields, &status);
        ASSERT_EQ(status, 0) << what << ": " << take_messages();
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_EQ(got[k].ints, want[k].ints) << what << ": " << got[k].name;
            EXPECT_EQ(got[k].texts, want[k].texts) << what << ": " << got[k].name;
            EXPECT_EQ(got[k].nulls, want[k].nulls) << what << ": " << got[k].name;
            // The sizes must agree before the memcmp below, which would otherwise run past the
            // shorter column. Columns of other kinds have no reals and are skipped.
            ASSERT_EQ(got[k].reals.size(), want[k].reals.size());
            if (!got[k].reals.empty()) {
                EXPECT_EQ(std::memcmp(got[k].reals.data(), want[k].reals.data(), got[k].reals.size() * sizeof(double)),
                          0)
                    << what << ": " << got[k].name;
            }
        }
        // A failed start counts as an attempt, so n means that each worker was tried once and none
        // was retried.
        EXPECT_EQ(FailingThreads::starts, n) << what;
        const std::string messages = take_messages();
        // The workers that must be named in the messages: just number 1 when start 1 fails, 0 to n
        // - 1 when every start does.
        const long first = fail == FailingThreads::kEvery ? 0 : fail, last = fail == FailingThreads::kEvery ? n - 1 : fail;
        for (long w = first; w <= last; w++) {
            const std::string text = "dbread_columns failed to create child thread #" + std::to_string(w) +
                                     " for reading columns: " + std::strerror(EAGAIN);
            EXPECT_NE(messages.find(text), std::string::npos) << what << ": want \"" << text << "\" in\n" << messages;
        }
    }
}

TEST_F(ReadColumnsThreads, AWaitThatFailsFailsTheCall) {
    Dbptr reading = table(open({{"reading", big_reading()}}), "reading");
    // Waiting for worker 2 needs a split into at least three workers.
    for (long fail : {0L, 2L}) {
        FailingThreads failing(FailingThreads::kNone, fail);
        int status = 0;
        read_columns(reading, 0, kRecords, kFields, &status);
        EXPECT_EQ(status, dbINVALID);
        const std::string messages = take_messages();
        const std::string text = "Failed to join thread #" + std::to_string(fail) + " in dbread_columns";
        EXPECT_NE(messages.find(text), std::string::npos) << messages;
    }
    // With no failure injected the same table reads well again, so a failed call leaves nothing
    // behind that spoils the next.
    int status = 0;
    read_columns(reading, 0, kRecords, kFields, &status);
    EXPECT_EQ(status, 0) << take_messages();
}

TEST_F(ReadColumnsThreads, TheFirstRecordThatCannotBeReadIsNamedWhicheverWorkerMeetsIt) {
    // In the ranges of different workers, the last first.
    const std::vector<long> bad = {55000, 40000, 20000};
    Dbptr reading = table(open({{"reading", big_reading(bad)}}), "reading");
    ASSERT_GE(workers(), 3);
    for (int round = 0; round < 5; round++) {
        Dbptr at = reading;
        // Record 20000 is the lowest of the bad ones, so the message dbgetv gives for it is the
        // one the column read must repeat.
        at.record = 20000;
        double v = 0;
        take_messages();
        EXPECT_EQ(dbgetv(at, nullptr, const_cast<char *>("value"), &v, nullptr), dbINVALID);
        const std::string want = take_messages();
        int status = 0;
        read_columns(reading, 0, kRecords, {"sta", "value"}, &status);
        EXPECT_EQ(status, dbINVALID);
        // Equality, not a search: a further message about record 40000 or 55000 would fail the
        // test. The rounds repeat it because the order in which workers finish can vary.
        EXPECT_EQ(take_messages(), want) << "round " << round;
    }
}

// Not a Threads suite: under ThreadSanitizer a bus error never reaches the
// library's guard (its own tests, BusGuard and ShrinkingTable, stay out of
// that run too), so this runs in the plain and sanitizer builds.
class ReadColumnsOnWorkers : public ReadColumnsThreads {};

TEST_F(ReadColumnsOnWorkers, ARecordThatHasLeftTheFileFailsEveryWorkerPastIt) {
    Dbptr reading = table(open({{"reading", big_reading()}}), "reading");
    expect_like_dbgetv(reading, 0, kRecords, {"n"}, "before the cut");
    // The integer division rounds the size down to a multiple of 4096. With pages of that size the
    // cut falls on a page boundary, so touching a mapped byte past it raises a bus error; in a
    // partly filled last page the bytes after the end would read as zeros.
    constexpr long kKept = 20000 * kReadingSize / 4096 * 4096;
    ASSERT_EQ(truncate(table_file("reading").c_str(), kKept), 0);
    // The division rounds down, so this is the first record not wholly in the file, even when the
    // cut falls inside it. Records 0 to gone - 1 are complete.
    const long gone = kKept / kReadingSize;
    Dbptr at = reading;
    at.record = gone;
    long v = 0;
    take_messages();
    EXPECT_EQ(dbgetv(at, nullptr, const_cast<char *>("n"), &v, nullptr), dbINVALID);
    const std::string want = take_messages();
    ASSERT_NE(want.find("failed to read record #" + std::to_string(gone)), std::string::npos) << want;
    int status = 0;
    read_columns(reading, 0, kRecords, {"time", "n"}, &status);
    EXPECT_EQ(status, dbINVALID);
    // Workers past the cut fail too, yet the only message is the one for the lowest lost record,
    // word for word as dbgetv gives it.
    EXPECT_EQ(take_messages(), want);
    expect_like_dbgetv(reading, 0, gone, kFields, "what is left");
}

}  // namespace
}  // namespace columnstest
