// The error log: message formatting, the system error text of flag 1,
// marks and flushing, the cap on kept messages, reading the last n, and
// many threads registering at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lg/host.h"

namespace {

// Copies the text that elog_string hands over and frees it, since the caller owns that memory. A
// null pointer becomes "(null)", because building a std::string from null is undefined; the free
// after it does nothing on null.
std::string take(char *s) {
    std::string out = s ? s : "(null)";
    std::free(s);
    return out;
}

// getline drops each newline and gives no extra empty entry for the last one, so "a\nb\n" makes
// two lines. The size of the result is thus the number of messages, as long as no message has a
// newline inside.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What elog_print writes of the last n messages.
std::string printed(int n) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    if (!f) return "(no stream)";
    elog_print(f, n);
    // The stream must be closed before buf and len are read: open_memstream sets them only on a
    // flush or close. The buffer then belongs to the caller, which frees it after the copy.
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    return out;
}

// The register outlives a single test, so it is emptied on both sides: each test can count
// messages from 0 and leaves none behind. The argument 0 discards them without printing.
class Elog : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override { elog_clear_register(0); }
};

TEST_F(Elog, FormatsAndEndsEachMessageWithOneNewline) {
    // An empty register gives an empty string, not null, which take would turn into "(null)".
    EXPECT_EQ(take(elog_string(0)), "");
    elog_log(0, "table %s: %d records of %.2f", "arrival", 12, 2.5);
    elog_log(0, "already ended\n");
    // An empty message still counts and comes out as a blank line, while a newline inside a
    // message does not split it. That is why the four calls below count as 4 messages but print 5
    // lines.
    elog_log(0, "%s", "");
    elog_log(0, "two\nlines");
    EXPECT_EQ(elog_count(), 4);
    EXPECT_EQ(take(elog_string(0)), "table arrival: 12 records of 2.50\nalready ended\n\ntwo\nlines\n");
}

// A message whose text printf can't make (2 GB or more: a record quoted
// whole once made one) is kept as its format, so that a failure never
// passes without a word.
TEST_F(Elog, AMessageTooLongToFormatKeepsItsFormat) {
    // Made at run time: the compiler would refuse the width as a literal.
    const std::string format = "Can't write record '%" + std::to_string(2147483648L) + "d' to table %s\n";
    const char *too_wide = format.c_str();
    elog_log(0, too_wide, 1, "db.t");
    errno = EFBIG;
    elog_log(1, too_wide, 1, "db.t");
    EXPECT_EQ(take(elog_string(0)),
              std::string("(a message too long to be formatted) ") + too_wide +
                  "(a message too long to be formatted) " + too_wide + "\t" + std::strerror(EFBIG) + "\n");
}

TEST_F(Elog, FlagOneAddsTheSystemErrorText) {
    // Copied into strings at once, because strerror may reuse its buffer on the next call.
    const std::string enoent = std::strerror(ENOENT), eacces = std::strerror(EACCES);
    // errno is set right before each call, since flag 1 takes the error text from its value at
    // that moment.
    errno = ENOENT;
    elog_log(1, "can't open %s", "demo.site");
    errno = EACCES;
    // Where the error text goes depends on how the message ends. Without a newline it follows on
    // the same line after ": "; with one it gets a line of its own, indented by a tab.
    elog_log(1, "can't lock %s\n", "demo.lastid");
    // errno still holds an error here, so it is the flag alone that keeps the text out.
    errno = ENOENT;
    elog_log(0, "flag 0 adds nothing");
    EXPECT_EQ(take(elog_string(0)), "can't open demo.site: " + enoent + "\ncan't lock demo.lastid\n\t" + eacces +
                                        "\n" + "flag 0 adds nothing\n");
}

TEST_F(Elog, LastNMessages) {
    for (int i = 0; i < 5; i++) elog_log(0, "m%d", i);
    struct {
        int n;
        const char *want;
    } cases[] = {
        {1, "m4\n"}, {2, "m3\nm4\n"}, {5, "m0\nm1\nm2\nm3\nm4\n"}, {9, "m0\nm1\nm2\nm3\nm4\n"},
        {0, "m0\nm1\nm2\nm3\nm4\n"},
    };
    // n counts back from the newest message, but the text stays in the order of registering: 2
    // gives m3, then m4. Asking for more than there are, as 9 of 5, gives them all, and so does 0.
    for (auto &c : cases) EXPECT_EQ(take(elog_string(c.n)), c.want) << c.n;

    EXPECT_EQ(printed(2), "m3\nm4\n");
    EXPECT_EQ(elog_count(), 5);  // reading leaves the register as it is
}

TEST_F(Elog, MarkAndFlushDiscardWhatCameAfter) {
    elog_log(0, "before");
    // Marks nest. Flushing to inner drops "inner 1" and "inner 2" but keeps "outer 1", and leaves
    // outer usable, so the later flush to outer drops "outer 1" and "outer 2" together.
    int outer = elog_mark();
    elog_log(0, "outer 1");
    int inner = elog_mark();
    elog_log(0, "inner 1");
    elog_log(0, "inner 2");
    elog_flush(0, inner);
    EXPECT_EQ(take(elog_string(0)), "before\nouter 1\n");
    elog_log(0, "outer 2");
    elog_flush(0, outer);
    EXPECT_EQ(take(elog_string(0)), "before\n");
    elog_flush(0, elog_mark());  // nothing after a fresh mark
    EXPECT_EQ(elog_count(), 1);

    // flag 1 prints the discarded messages first.
    int m = elog_mark();
    elog_log(0, "shown then gone");
    ::testing::internal::CaptureStderr();
    elog_flush(1, m);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("shown then gone"), std::string::npos) << err;
    // Only what came after the mark is printed; messages from before it are neither shown nor
    // lost.
    EXPECT_EQ(err.find("before"), std::string::npos) << err;
    EXPECT_EQ(take(elog_string(0)), "before\n");
}

TEST_F(Elog, ClearDiscardsAndMarksStillWork) {
    // Taken while the register is empty and used again after the clear below. "c" is newer than
    // this mark, so flushing to it must still remove "c", although the register was emptied in
    // between.
    int m = elog_mark();
    elog_log(0, "a");
    elog_log(0, "b");
    ::testing::internal::CaptureStderr();
    elog_clear_register(1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("a\nb\n"), std::string::npos) << err;
    EXPECT_EQ(elog_count(), 0);
    EXPECT_EQ(take(elog_string(0)), "");

    elog_log(0, "c");
    elog_flush(0, m);  // a mark from before the clear
    EXPECT_EQ(elog_count(), 0);
    int m2 = elog_mark();
    elog_log(0, "d");
    elog_flush(0, m2);
    elog_log(0, "e");
    EXPECT_EQ(take(elog_string(0)), "e\n");
}

TEST_F(Elog, KeepsTheNewestThousand) {
    // Of 1500 messages the oldest 500 are dropped to keep 1000, so the first one left is number
    // 500 and the last is 1499.
    for (int i = 0; i < 1500; i++) elog_log(0, "message %d", i);
    EXPECT_EQ(elog_count(), 1000);
    std::vector<std::string> kept = lines(take(elog_string(0)));
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front(), "message 500");
    EXPECT_EQ(kept.back(), "message 1499");
    EXPECT_EQ(take(elog_string(2)), "message 1498\nmessage 1499\n");
}

TEST_F(Elog, ReportingAtOnceLeavesTheRegister) {
    elog_log(0, "kept");
    ::testing::internal::CaptureStderr();
    // These three write to stderr at once and register nothing, so "kept" is still alone at the
    // end. The checks for the first two begin at the colon, leaving open what is printed in front
    // of it.
    elog_complain(0, "complaint %d", 1);
    elog_notify(0, "notice");
    elog_fault(0, "odd state");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": complaint 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find(": notice\n"), std::string::npos) << err;
    EXPECT_NE(err.find("odd state\n"), std::string::npos) << err;
    EXPECT_EQ(take(elog_string(0)), "kept\n");
}

// A program that shows reports its own way gets each one, and standard
// error none, until it lets go; a repeat stays left out.
TEST_F(Elog, AReporterTakesTheReportsInsteadOfStandardError) {
    std::vector<std::string> taken;
    elog_set_reporter([](const char *message, void *arg) { static_cast<std::vector<std::string> *>(arg)->push_back(message); },
                      &taken);
    ::testing::internal::CaptureStderr();
    elog_complain(0, "reported %s", "elsewhere");
    elog_notify(0, "a notice\n");
    elog_fault(0, "an odd state");
    elog_complain(0, "reported %s", "elsewhere");
    elog_set_reporter(nullptr, nullptr);
    elog_complain(0, "on standard error %d", 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, (std::vector<std::string>{"reported elsewhere\n", "a notice\n", "an odd state\n"}));
    EXPECT_EQ(err.find("elsewhere"), std::string::npos) << err;
    EXPECT_NE(err.find(": on standard error 2\n"), std::string::npos) << err;
    EXPECT_EQ(elog_count(), 0);
}

// With no system error there is nothing to add: errno 0 would only say
// "Success".
TEST_F(Elog, FlagOneWithoutSystemErrorAddsNothing) {
    // Cleared before each call, as library calls in between may leave a value in errno even when
    // they succeed.
    errno = 0;
    elog_log(1, "Table '%s' has invalid length %lu.\n", "db.bigt", 257630208ul);
    errno = 0;
    elog_log(1, "can't open %s", "demo.site");
    EXPECT_EQ(take(elog_string(0)), "Table 'db.bigt' has invalid length 257630208.\ncan't open demo.site\n");
    errno = 0;
    ::testing::internal::CaptureStderr();
    elog_complain(1, "nothing failed in %s", "the system");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": nothing failed in the system\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Success"), std::string::npos) << err;
}

// A failure met again on every retry or every call of a loop is shown once:
// when printed from the register, and when reported at once.
TEST_F(Elog, RepeatedMessagesAreShownOnce) {
    // The two messages alternate, so equal ones are never neighbours. Printing must therefore
    // compare with all that was already shown, not just with the line before; the order is that of
    // first appearance.
    for (int i = 0; i < 4; i++) {
        elog_log(0, "Can't open table %s\n", "db.site");
        elog_log(0, "Can't create table %s\n", "db.site");
    }
    elog_log(0, "another");
    EXPECT_EQ(printed(0), "Can't open table db.site\nCan't create table db.site\nanother\n");
    // The register itself keeps them all, for callers that count.
    EXPECT_EQ(elog_count(), 9);

    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 4; i++) {
        elog_complain(0, "Table '%s' has invalid length %lu.\n", "db.once", 5736ul);
        elog_complain(0, "If more than one process is writing to this database, ...");
    }
    // One changed number makes a new message: what counts as a repeat is the finished text, not
    // the format string. Nine calls thus leave three lines.
    elog_complain(0, "Table '%s' has invalid length %lu.\n", "db.once", 5737ul);
    const std::vector<std::string> shown = lines(::testing::internal::GetCapturedStderr());
    // An ASSERT, because the lines below index shown[0] to shown[2].
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0].find("length 5736."), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("If more than one"), std::string::npos) << shown[1];
    EXPECT_NE(shown[2].find("length 5737."), std::string::npos) << shown[2];
}

TEST_F(Elog, DieAndOutOfMemoryEndTheProcess) {
    // The "threadsafe" style starts the test program afresh for the child instead of going on from
    // a bare fork, which matters in a program whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so its exit does not end the test run. The last
    // argument is a pattern looked for in the child's stderr.
    EXPECT_EXIT(elog_die(0, "cannot go on: %s", "reason"), ::testing::ExitedWithCode(1), "cannot go on: reason");
    EXPECT_EXIT(elog_out_of_memory("dbopen.cpp", 42, "dbopen", 1024, "Database"), ::testing::ExitedWithCode(1),
                "Out of memory in dbopen at line 42 of 'dbopen.cpp'\n\tCan't malloc 1024 bytes for Database\n");
}

// Message i of thread t, padded so that a torn write would show.
std::string thread_message(int t, int i) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "thread %d message %d %s", t, i, "..........................................");
    return buf;
}

void register_from_threads(int threads, int each) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([t, each] {
            // The text goes in as an argument of "%s", so it is never read as a format itself. The
            // temporary string lives until elog_log has returned.
            for (int i = 0; i < each; i++) elog_log(0, "%s", thread_message(t, i).c_str());
        });
    }
    // Joining before the return means that no thread is still writing when the caller reads the
    // register.
    for (std::thread &th : pool) th.join();
}

// Every kept line must be whole, and each thread's kept messages must be an
// unbroken run of its numbers: returns them per thread.
std::map<int, std::vector<int>> parse_kept(const std::vector<std::string> &kept) {
    std::map<int, std::vector<int>> per_thread;
    for (const std::string &line : kept) {
        int t = -1, i = -1;
        // Reading the two numbers is not enough, as a line cut or mixed after them would still
        // match. The line is also rebuilt from its numbers and compared whole.
        if (std::sscanf(line.c_str(), "thread %d message %d", &t, &i) != 2 || line != thread_message(t, i)) {
            // Records the failure and carries on. An ASSERT cannot be used here, because it needs
            // a function that returns void.
            ADD_FAILURE() << "torn or foreign line: " << line;
            continue;
        }
        per_thread[t].push_back(i);
    }
    return per_thread;
}

TEST_F(Elog, ThreadsRegisteringAtOnceLoseNothing) {
    const int threads = 8, each = 120;  // 960: all of it fits in the register
    register_from_threads(threads, each);
    EXPECT_EQ(elog_count(), threads * each);
    std::vector<std::string> kept = lines(take(elog_string(0)));
    ASSERT_EQ(kept.size(), static_cast<size_t>(threads * each));
    auto per_thread = parse_kept(kept);
    ASSERT_EQ(per_thread.size(), static_cast<size_t>(threads));
    // Threads may interleave in any way, so only the order within one thread is checked: its
    // messages must read 0, 1, 2 up to 119.
    for (auto &[t, seq] : per_thread) {
        ASSERT_EQ(seq.size(), static_cast<size_t>(each)) << "thread " << t;
        for (int i = 0; i < each; i++) EXPECT_EQ(seq[static_cast<size_t>(i)], i) << "thread " << t;
    }
}

TEST_F(Elog, ThreadsRegisteringPastTheCapKeepTheNewest) {
    const int threads = 8, each = 4000;
    // Marks go on counting when old messages are dropped, so the difference of two marks gives all
    // 8 * 4000 = 32000 messages, while elog_count stays at 1000.
    int before = elog_mark();
    register_from_threads(threads, each);
    EXPECT_EQ(elog_mark() - before, threads * each);  // every message was counted
    EXPECT_EQ(elog_count(), 1000);
    std::vector<std::string> kept = lines(take(elog_string(0)));
    ASSERT_EQ(kept.size(), 1000u);
    size_t total = 0;
    // A thread that finished early may have nothing left and then has no entry, so the number of
    // threads is not checked here. One with 130 kept messages must start at 4000 - 130 = 3870.
    for (auto &[t, seq] : parse_kept(kept)) {
        // What is kept of one thread is the end of its sequence, unbroken.
        for (size_t k = 0; k < seq.size(); k++)
            EXPECT_EQ(seq[k], each - static_cast<int>(seq.size()) + static_cast<int>(k)) << "thread " << t;
        total += seq.size();
    }
    EXPECT_EQ(total, 1000u);
}

}  // namespace
