// dbPROGRESS: the count dbcopy and dbunjoin keep while they run.  Another
// thread reads it as the call goes (suite ...Threads: under the thread
// sanitizer too) and never sees it go back or pass its total; at the end
// done equals total equals the records gone through.  The count belongs
// to the thread that set it, and once taken back the library leaves it be.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "messages.h"
#include "generated_database.h"
#include "temp_dir.h"
#include "lg/db.h"

namespace {

using lgtest::take_messages;

long load(long &value) { return std::atomic_ref<long>(value).load(std::memory_order_relaxed); }

// Reads a count from a thread of its own until told to stop, keeping what
// it saw wrong: done going back, or past a total already set.
class Watcher {
  public:
    explicit Watcher(Dbprogress *count) : count_(count), thread_([this] { watch(); }) {}
    ~Watcher() { stop(); }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    long looks = 0, went_back = 0, past_total = 0;

  private:
    void watch() {
        long last = 0;
        while (!stop_.load()) {
            const long total = load(count_->total), done = load(count_->done);
            looks++;
            // A new start puts done back to 0 with its total: only a fall
            // under the same total is a fault.
            if (done < last && total == last_total_) went_back++;
            if (total > 0 && done > total) past_total++;
            last = done;
            last_total_ = total;
            std::this_thread::yield();
        }
    }
    Dbprogress *count_;
    long last_total_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ProgressThreads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new lgtest::TempDir;
        ASSERT_TRUE(lgtest::open_generated(LG_TEST_LGGEN, *dir_, "gen", 2500, 5, &db_));
    }
    static void TearDownTestSuite() {
        dbclose(db_);
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override {
        dbset(dbinvalid(), dbPROGRESS, nullptr);
        elog_clear_register(0);
    }
    static Dbptr table(Dbptr db, const char *name) {
        return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    }
    static long count_of(Dbptr t) {
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        return n;
    }
    // A new database of the generated one's schema, open for writing;
    // without locking, so that its appends are not each made durable
    // (which would take a minute here for nothing the count shows).
    static Dbptr new_database(const std::string &name) {
        const std::string path = dir_->file(name);
        char *schema = nullptr;
        dbquery(db_, dbSCHEMA_NAME, &schema);
        EXPECT_EQ(dbcreate_locked(const_cast<char *>(path.c_str()), schema, nullptr, const_cast<char *>("none"),
                                  nullptr, nullptr, nullptr),
                  0)
            << take_messages();
        Dbptr out{};
        EXPECT_EQ(dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &out), 0) << take_messages();
        return out;
    }

    static lgtest::TempDir *dir_;
    static Dbptr db_;
};

lgtest::TempDir *ProgressThreads::dir_ = nullptr;
Dbptr ProgressThreads::db_{};

TEST_F(ProgressThreads, CopyCountsEveryRecordWhileAnotherThreadReads) {
    const Dbptr origins = table(db_, "origin");
    const long n = count_of(origins);
    ASSERT_GT(n, 2048);  // a few chunks of the count, and part of one
    Dbptr out = new_database("copied");
    Dbprogress count{-5, -5};
    ASSERT_EQ(dbset(dbinvalid(), dbPROGRESS, &count), 0);
    {
        Watcher watcher(&count);
        EXPECT_EQ(dbcopy(origins, table(out, "origin"), nullptr), 0) << take_messages();
        watcher.stop();
        EXPECT_GT(watcher.looks, 0);
        EXPECT_EQ(watcher.went_back, 0);
        EXPECT_EQ(watcher.past_total, 0);
    }
    EXPECT_EQ(count.total, n);
    EXPECT_EQ(count.done, n);
    EXPECT_EQ(count_of(table(out, "origin")), n);
    dbclose(out);
}

TEST_F(ProgressThreads, UnjoinCountsTheRecordsOfEveryTableWritten) {
    Dbptr joined = dbjoin(table(db_, "origin"), table(db_, "assoc"), nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(joined.table, 0) << take_messages();
    Dbprogress count{};
    ASSERT_EQ(dbset(dbinvalid(), dbPROGRESS, &count), 0);
    const std::string target = dir_->file("apart");
    {
        Watcher watcher(&count);
        EXPECT_EQ(dbunjoin(joined, const_cast<char *>(target.c_str()), 0), 0) << take_messages();
        watcher.stop();
        EXPECT_EQ(watcher.went_back, 0);
        EXPECT_EQ(watcher.past_total, 0);
    }
    dbset(dbinvalid(), dbPROGRESS, nullptr);
    Dbptr apart{};
    ASSERT_EQ(dbopen(const_cast<char *>(target.c_str()), const_cast<char *>("r"), &apart), 0) << take_messages();
    // Every origin with an association, and every association: the two
    // tables' records written, one count for both.
    const long written = count_of(table(apart, "origin")) + count_of(table(apart, "assoc"));
    EXPECT_EQ(count_of(table(apart, "assoc")), count_of(table(db_, "assoc")));
    EXPECT_EQ(count.total, written);
    EXPECT_EQ(count.done, written);
    dbclose(apart);
    dbfree(joined);
}

// Taken back, or set on another thread, the count is left as it was.
TEST_F(ProgressThreads, OnlyTheThreadThatSetItAndOnlyUntilTakenBack) {
    const Dbptr origins = table(db_, "origin");
    Dbptr out = new_database("twice");
    Dbprogress count{};
    dbset(dbinvalid(), dbPROGRESS, &count);
    std::thread other([&] { EXPECT_GE(dbcopy(origins, table(out, "origin"), nullptr), 0) << take_messages(); });
    other.join();
    EXPECT_EQ(count.total, 0);
    EXPECT_EQ(count.done, 0);
    dbset(dbinvalid(), dbPROGRESS, nullptr);
    EXPECT_GE(dbcopy(origins, table(out, "origin"), nullptr), 0) << take_messages();
    EXPECT_EQ(count.total, 0);
    EXPECT_EQ(count.done, 0);
    EXPECT_EQ(count_of(table(out, "origin")), 2 * count_of(origins));
    dbclose(out);
}

}  // namespace
