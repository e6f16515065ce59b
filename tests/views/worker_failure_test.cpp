// Workers whose thread can't be started or can't be waited for, in every
// operator that runs workers (dbsubset, dbjoin and dbnojoin through it):
// a worker that can't be started is run on the calling thread, so the
// result is the one every thread working gives; a failed wait fails the
// operator and leaves no view.  The suites end in Threads: the
// ThreadSanitizer run has them.
#include <cerrno>
#include <cstring>

#include "failing_threads.h"
#include "unchecked_add.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

// The row counts, the split among workers and the last record number the tests expect all derive
// from this count, so a change here must keep each key pair in left coming twice.
constexpr long kLeft = 1000;

// The text must agree word for word with what the operator registers, down to the strerror text of
// EAGAIN, the error a refused start is expected to report.
std::string could_not_start(const char *op, long worker, const char *what) {
    return std::string(op) + " failed to create child thread #" + std::to_string(worker) + " for " + what + ": " +
           std::strerror(EAGAIN);
}

// Unlike a failed start this names no purpose, and the reason is that of ESRCH.
std::string could_not_wait(const char *op, long worker) {
    return "Failed to join thread #" + std::to_string(worker) + " in " + op + ": " + std::strerror(ESRCH);
}

// left: 1000 records whose keys (k, n) each come twice; right: 120 records
// whose keys each come twice too, and match some of left's.
class WorkerFailureThreads : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        left = table(db, "left");
        right = table(db, "right");
        const char *keys[] = {"A", "B", "C", "D"};
        // The letter repeats every 4 records and n every 250, so the pair repeats every 500:
        // records 3 and 503 are both (D, 3).
        for (long i = 0; i < kLeft; i++)
            ASSERT_GE(lgtest::add_unchecked(left, nullptr, "k", keys[i % 4], "n", i % 250, "time", 1.0 * i, nullptr), 0)
                << take_messages();
        for (long j = 0; j < 120; j++) {
            // Records j and j + 60 share a key, and each of the 60 keys is also in left. An inner
            // join therefore gives 60 * 2 * 2 = 240 rows, and 1000 - 120 = 880 records of left
            // match nothing.
            const long at = j % 60;
            ASSERT_GE(lgtest::add_unchecked(right, nullptr, "k", keys[at % 4], "n", (at * 13) % 250, "time", 10.0 * j,
                                            "endtime", 10.0 * j + 5, nullptr),
                      0)
                << take_messages();
        }
        const lg_views::WorkerSplit split = lg_views::split_records(kLeft, lg_views::max_workers());
        // At least three are needed because the wait test has a case in which worker #1 doesn't
        // start and the failed wait is the one for worker #2.
        workers = split.nthreads;
        // The cases below want a worker with records after the first.
        ASSERT_GE(workers, 3);
        // Dividing the last record number, not the count, keeps an even split in range: with 250
        // records a worker, 999 / 250 is worker 3, where 1000 / 250 would name a fourth that has
        // no records.
        last_with_records = (kLeft - 1) / split.perthread;
    }

    // The cases of start failures: which start fails, and with how many
    // workers (DBNOTHREADS set or not).
    struct StartCase {
        bool one_cpu;
        long fail;  // a worker, or FailingThreads::kEvery
    };
    // Covers the first worker, a middle one, the last that has records, the last of all and every
    // one at once. The last two numbered cases coincide when no worker is left without records.
    std::vector<StartCase> start_cases() const {
        return {{false, 0},
                {false, 1},
                {false, last_with_records},
                {false, workers - 1},
                {false, FailingThreads::kEvery},
                {true, 0},
                {true, FailingThreads::kEvery}};
    }
    // The workers whose start failed in c, with DBNOTHREADS as c has it.
    std::vector<long> failed_in(const StartCase &c) const {
        // The split is computed again, not read from workers, because DBNOTHREADS can change it.
        // Call this while the case's ScopedEnv is still alive, or kEvery may list the wrong
        // workers.
        const long n = lg_views::split_records(kLeft, lg_views::max_workers()).nthreads;
        if (c.fail != FailingThreads::kEvery) return {c.fail};
        std::vector<long> all;
        for (long i = 0; i < n; i++) all.push_back(i);
        return all;
    }

    // The key lists are passed by address and freed on return, after the join is done with them. A
    // list handed out through unmatched belongs to the caller.
    Dbptr join(bool outer, Tbl **unmatched) {
        ListOwner k1{names({"k", "n"})}, k2{names({"k", "n"})};
        return dbjoin(left, right, &k1.t, &k2.t, outer, unmatched, nullptr);
    }
    // Keeps 252 of the 1000 records, the last being 996 (A, 246), so rows come from the end of the
    // table too.
    Dbptr subset() { return dbsubset(left, const_cast<char *>("n % 3 == 0 && k != 'D'"), nullptr); }
    // Gives the 880 records of left whose key is not in right, the same ones the join reports as
    // unmatched.
    Dbptr nojoin() {
        ListOwner k1{names({"k", "n"})}, k2{names({"k", "n"})};
        return dbnojoin(left, right, &k1.t, &k2.t, nullptr);
    }

    long table_count() const {
        long n = 0;
        dbquery(db, dbTABLE_COUNT, &n);
        return n;
    }
    // That no relation was added to the schema since it had `before`.
    void expect_no_view_since(long before, const char *what) const {
        // Relations are looked up by number from before upwards, so the caller has to take
        // table_count() ahead of the operator. A slot may remain after a failure provided that it
        // holds no relation.
        Database *database = lg_resolve::database_at(db.database);
        for (long t = before; t < maxtbl(database->schema->rels_tbl); t++)
            EXPECT_EQ(lg_resolve::relation_at(database, t), nullptr) << what << ": view left behind";
    }
    static void expect_invalid(Dbptr p, const char *what) {
        EXPECT_EQ(p.database, dbINVALID) << what;
        EXPECT_EQ(p.table, dbINVALID) << what;
        EXPECT_EQ(p.field, dbINVALID) << what;
        EXPECT_EQ(p.record, dbINVALID) << what;
    }
    // Looks for the text anywhere in the messages, so reports of several workers can stand
    // together in any order.
    static void expect_registered(const std::string &messages, const std::string &text, const std::string &what) {
        EXPECT_NE(messages.find(text), std::string::npos) << what << ": want \"" << text << "\" in\n" << messages;
    }

    Dbptr db{}, left{}, right{};
    long workers = 0, last_with_records = 0;
};

std::string label(const char *op, bool one_cpu, long fail) {
    return std::string(op) + (one_cpu ? " DBNOTHREADS" : "") + " start #" +
           (fail == FailingThreads::kEvery ? std::string("every") : std::to_string(fail)) + " fails";
}

// A run with no failure gives the reference, and each failing run must equal it in rows, row order
// and history. Losing or misplacing one worker's share would show as a difference.
TEST_F(WorkerFailureThreads, SubsetWhoseWorkerCannotStartKeepsEveryRow) {
    Dbptr reference = subset();
    ASSERT_GE(reference.table, 0) << take_messages();
    const auto want = rows_of(reference);
    ASSERT_GT(want.size(), 100u);
    // Makes sure the reference has a row from the last worker with records; otherwise losing that
    // worker's share would go unnoticed.
    ASSERT_GE(want.back().at(0), last_with_records * lg_views::split_records(kLeft, lg_views::max_workers()).perthread);
    take_messages();
    for (const StartCase &c : start_cases()) {
        // Being local to the loop body, the setting ends with its case and doesn't reach the next
        // one.
        std::optional<lgtest::ScopedEnv> single;
        if (c.one_cpu) single.emplace("DBNOTHREADS", std::string("1"));
        const std::string what = label("dbsubset", c.one_cpu, c.fail);
        // Taken after DBNOTHREADS is set, since the number of starts to expect depends on it.
        const long n = lg_views::split_records(kLeft, lg_views::max_workers()).nthreads;
        FailingThreads failing(c.fail, FailingThreads::kNone);
        Dbptr view = subset();
        ASSERT_GE(view.table, 0) << what << "\n" << take_messages();
        EXPECT_EQ(rows_of(view), want) << what;
        EXPECT_EQ(history_of(view), history_of(reference)) << what;
        EXPECT_EQ(FailingThreads::starts, n) << what;
        const std::vector<long> failed = failed_in(c);
        // A worker that ran on the calling thread has no thread to wait for, so each failed start
        // means one wait fewer. With kEvery there are none.
        EXPECT_EQ(FailingThreads::waits, n - static_cast<long>(failed.size())) << what;
        const std::string messages = take_messages();
        for (long w : failed) expect_registered(messages, could_not_start("dbsubset", w, "subset"), what);
        dbfree(view);
    }
}

TEST_F(WorkerFailureThreads, JoinWhoseWorkerCannotStartKeepsEveryRowAndUnmatchedRecord) {
    for (bool outer : {false, true}) {
        Tbl *want_unmatched = nullptr;
        Dbptr reference = join(outer, &want_unmatched);
        ListOwner own_want{want_unmatched};
        ASSERT_GE(reference.table, 0) << take_messages();
        const auto want = rows_of(reference);
        ASSERT_GT(want.size(), 100u);
        // Record 999 is (D, 249), a key right lacks. Its place at the end of the list shows that
        // the last worker's unmatched records are in the reference.
        ASSERT_EQ(numbers(want_unmatched).back(), kLeft - 1);
        take_messages();
        for (const StartCase &c : start_cases()) {
            std::optional<lgtest::ScopedEnv> single;
            if (c.one_cpu) single.emplace("DBNOTHREADS", std::string("1"));
            const std::string what = label(outer ? "outer dbjoin" : "dbjoin", c.one_cpu, c.fail);
            FailingThreads failing(c.fail, FailingThreads::kNone);
            Tbl *unmatched = nullptr;
            Dbptr view = join(outer, &unmatched);
            // Takes the list over before the assertions, so that it is freed even when one of them
            // leaves the test.
            ListOwner own{unmatched};
            ASSERT_GE(view.table, 0) << what << "\n" << take_messages();
            EXPECT_EQ(rows_of(view), want) << what;
            EXPECT_EQ(numbers(unmatched), numbers(want_unmatched)) << what;
            EXPECT_EQ(history_of(view), history_of(reference)) << what;
            const std::string messages = take_messages();
            for (long w : failed_in(c)) expect_registered(messages, could_not_start("dbjoin", w, "join"), what);
            dbfree(view);
        }
        dbfree(reference);
    }
}

TEST_F(WorkerFailureThreads, NojoinWhoseWorkerCannotStartKeepsEveryRecord) {
    Dbptr reference = nojoin();
    ASSERT_GE(reference.table, 0) << take_messages();
    const auto want = rows_of(reference);
    ASSERT_GT(want.size(), 100u);
    take_messages();
    for (const StartCase &c : start_cases()) {
        std::optional<lgtest::ScopedEnv> single;
        if (c.one_cpu) single.emplace("DBNOTHREADS", std::string("1"));
        const std::string what = label("dbnojoin", c.one_cpu, c.fail);
        FailingThreads failing(c.fail, FailingThreads::kNone);
        Dbptr view = nojoin();
        ASSERT_GE(view.table, 0) << what << "\n" << take_messages();
        EXPECT_EQ(rows_of(view), want) << what;
        EXPECT_EQ(history_of(view), history_of(reference)) << what;
        const std::string messages = take_messages();
        // The messages name dbjoin, not dbnojoin, because the workers are started by the join
        // underneath.
        for (long w : failed_in(c)) expect_registered(messages, could_not_start("dbjoin", w, "join"), what);
        dbfree(view);
    }
}

TEST_F(WorkerFailureThreads, OperatorWhoseWorkerCannotBeWaitedForFailsAndLeavesNoView) {
    struct Case {
        // The two count differently: fail_start is a worker's number, while fail_wait is the
        // position among the waits actually made.
        long fail_start, fail_wait;
    } cases[] = {
        {FailingThreads::kNone, 0},
        {FailingThreads::kNone, 1},
        // The second wait is then for worker #2: #1 ran here.
        {1, 1},
    };
    for (const Case &c : cases) {
        // Turns the position of the failed wait into a worker number. A worker that never started
        // is skipped, so from its number on each wait belongs to the worker one higher; with no
        // failed start the two agree.
        const long waited = c.fail_start >= 0 && c.fail_start <= c.fail_wait ? c.fail_wait + 1 : c.fail_wait;
        const std::string what = "start #" + std::to_string(c.fail_start) + ", wait #" + std::to_string(c.fail_wait);
        {
            // Read anew for each operator, so a view left behind is blamed on the one that made
            // it. The block also ends the failing calls before the next operator sets up its own.
            const long before = table_count();
            FailingThreads failing(c.fail_start, c.fail_wait);
            expect_invalid(subset(), ("dbsubset " + what).c_str());
            expect_registered(take_messages(), could_not_wait("dbsubset", waited), "dbsubset " + what);
            expect_no_view_since(before, ("dbsubset " + what).c_str());
        }
        for (bool outer : {false, true}) {
            const long before = table_count();
            FailingThreads failing(c.fail_start, c.fail_wait);
            Tbl *unmatched = nullptr;
            expect_invalid(join(outer, &unmatched), ("dbjoin " + what).c_str());
            // The unmatched lists may still be written: none is handed out.
            EXPECT_EQ(unmatched, nullptr) << "dbjoin " << what;
            // Does its work when the expectation above fails, so that a list handed out by mistake
            // is not leaked as well.
            freetbl(unmatched, nullptr);
            expect_registered(take_messages(), could_not_wait("dbjoin", waited), "dbjoin " + what);
            expect_no_view_since(before, ("dbjoin " + what).c_str());
        }
        {
            const long before = table_count();
            FailingThreads failing(c.fail_start, c.fail_wait);
            expect_invalid(nojoin(), ("dbnojoin " + what).c_str());
            expect_registered(take_messages(), could_not_wait("dbjoin", waited), "dbnojoin " + what);
            expect_no_view_since(before, ("dbnojoin " + what).c_str());
        }
    }
    // With the calls restored, the operators work again.
    Dbptr view = subset();
    EXPECT_GE(view.table, 0) << take_messages();
}

}  // namespace
}  // namespace viewstest
