// dbDEADLINE on the operators past the subset.  Each of them, started past
// its thread's deadline, fails with a message naming it and leaves no
// view; a long join on a generated database is cut part-way, whether its
// workers run in threads or on the calling thread; cleared, the deadline
// bounds nothing.  Suites ...Threads: the join's workers run under the
// thread sanitizer too.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"
#include "p_resolve.h"
#include "scoped_env.h"
#include "generated_database.h"
#include "temp_dir.h"
#include "views/p_views.h"

namespace {

using lgtest::take_messages;

// A generated database of 20,000 origins (200,000 arrivals and
// associations), made once for the suite.
class DeadlineThreads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new lgtest::TempDir;
        ASSERT_TRUE(lgtest::open_generated(LG_TEST_LGGEN, *dir_, "gen", 20000, 3, &db_));
    }
    static void TearDownTestSuite() {
        dbclose(db_);
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override {
        dbset(dbinvalid(), dbDEADLINE, nullptr);
        elog_clear_register(0);
    }

    static Dbptr table(const char *name) { return dblookup(db_, nullptr, const_cast<char *>(name), nullptr, nullptr); }
    static long count_of(Dbptr t) {
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        return n;
    }
    // Where the next view goes, and how many table places there are: both
    // the same after a call that left no view.
    static std::pair<long, long> next_view_place() {
        Dbptr probe = dblist2subset(table("origin"), nullptr);
        long slots = -1;
        dbquery(db_, dbTABLE_COUNT, &slots);
        const long place = probe.table;
        dbfree(probe);
        return {place, slots};
    }
    static void pass_deadline() {
        double soon = 1e-9;
        dbset(dbinvalid(), dbDEADLINE, &soon);
        struct timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    static Dbptr join_arrivals() {
        return dbjoin(table("arrival"), table("assoc"), nullptr, nullptr, 0, nullptr, nullptr);
    }

    static lgtest::TempDir *dir_;
    static Dbptr db_;
};

lgtest::TempDir *DeadlineThreads::dir_ = nullptr;
Dbptr DeadlineThreads::db_{};

struct ListOwner {
    Tbl *t;
    ~ListOwner() { freetbl(t, nullptr); }
};

// Every operator that checks the deadline, started once it has passed.
TEST_F(DeadlineThreads, EachOperatorPastItsDeadlineFailsAndLeavesNoView) {
    ListOwner sort_keys{strtbl(const_cast<char *>("deltim"), nullptr)};
    ListOwner group_fields{strtbl(const_cast<char *>("nass"), nullptr)};
    Tbl *unmatched = nullptr;  // the last list of unmatched records handed out
    const struct {
        const char *name;
        std::function<Dbptr()> call;
        const char *message;
    } cases[] = {
        {"join", [] { return join_arrivals(); }, "dbjoin arrival with assoc cut off"},
        {"outer join",
         [] { return dbjoin(table("origin"), table("assoc"), nullptr, nullptr, 1, nullptr, nullptr); },
         "dbjoin origin with assoc cut off"},
        {"join listing the unmatched",
         [&] {
             freetbl(unmatched, nullptr);
             unmatched = nullptr;
             return dbjoin(table("origin"), table("event"), nullptr, nullptr, 0, &unmatched, nullptr);
         },
         "dbjoin origin with event cut off"},
        {"nojoin", [] { return dbnojoin(table("origin"), table("assoc"), nullptr, nullptr, nullptr); },
         "dbnojoin origin with assoc cut off"},
        {"sort", [&] { return dbsort(table("arrival"), sort_keys.t, 0, nullptr); }, "dbsort arrival cut off"},
        {"theta join", [] { return dbtheta(table("site"), table("sitechan"), nullptr, 0, nullptr); },
         "dbtheta site with sitechan cut off"},
        {"group", [&] { return dbgroup(table("origin"), group_fields.t, nullptr, 0); }, "dbgroup origin cut off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<long, long> before = next_view_place();
        pass_deadline();
        elog_clear_register(0);
        const Dbptr v = c.call();
        const std::string message = take_messages();
        dbset(dbinvalid(), dbDEADLINE, nullptr);
        EXPECT_LT(v.table, 0);
        EXPECT_EQ(v.database, dbINVALID);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find("cut off: its deadline (dbDEADLINE) passed"), std::string::npos) << message;
        EXPECT_EQ(next_view_place(), before) << "a view was left";
        EXPECT_EQ(unmatched, nullptr) << "a cut-off join hands out no list of unmatched records";
        // Unbounded, the same call makes its view.
        const Dbptr whole = c.call();
        EXPECT_GE(whole.table, 0) << take_messages();
        if (whole.table >= 0) dbfree(whole);
        freetbl(unmatched, nullptr);
        unmatched = nullptr;
    }
}

// A join that takes far longer than its deadline is cut while its workers
// run: the deadline had not passed when it began.  The second table's index
// is made first, unbounded, so that the cut falls in the workers' loop and
// the whole join timed is the workers' alone.
TEST_F(DeadlineThreads, ALongJoinIsCutPartWay) {
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "in worker threads" : "on the calling thread");
        lgtest::ScopedEnv one("DBNOTHREADS", threads ? std::nullopt : std::optional<std::string>("1"));
        const Dbptr warm = join_arrivals();
        ASSERT_GE(warm.table, 0) << take_messages();
        dbfree(warm);
        const auto start = std::chrono::steady_clock::now();
        const Dbptr whole = join_arrivals();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_GE(whole.table, 0) << take_messages();
        EXPECT_EQ(count_of(whole), count_of(table("assoc")));
        dbfree(whole);
        // A twentieth of what the whole join took, and at most a few ms.
        double seconds = std::min(took / 20, 0.003);
        const std::pair<long, long> before = next_view_place();
        dbset(dbinvalid(), dbDEADLINE, &seconds);
        const Dbptr cut = join_arrivals();
        const std::string message = take_messages();
        dbset(dbinvalid(), dbDEADLINE, nullptr);
        EXPECT_LT(cut.table, 0) << "the whole join took " << took << " s";
        EXPECT_NE(message.find("dbjoin arrival with assoc cut off: its deadline (dbDEADLINE) passed"), std::string::npos)
            << message;
        EXPECT_EQ(next_view_place(), before) << "a view was left";
    }
}

// A deadline far off bounds nothing.
TEST_F(DeadlineThreads, AFarDeadlineBoundsNothing) {
    double far = 3600;
    dbset(dbinvalid(), dbDEADLINE, &far);
    const Dbptr v = join_arrivals();
    ASSERT_GE(v.table, 0) << take_messages();
    EXPECT_EQ(count_of(v), count_of(table("assoc")));
    dbfree(v);
}

}  // namespace
