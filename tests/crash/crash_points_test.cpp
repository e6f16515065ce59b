// The crash driver's injector counts every call that changes a file or its
// name, in the driver's own code and in the shared library's, and kills the
// process exactly before or after the one asked: the driver's calls mode
// makes each once, each leaving a mark (a file's length, a name), and a
// kill at call k must leave the marks of the calls before k (killed
// before) or up to k (killed after), with the log naming call k last.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "driver_runs.h"
#include "temp_dir.h"

namespace {

using crash::DriverRun;

// Each call of the calls mode, in order, and the names and lengths in the
// directory once it has run.
const struct {
    const char *call;
    const char *marks;
} kCalls[] = {
    {"write", "a:1"},
    {"writev", "a:2"},
    {"pwrite", "a:3"},
    {"pwrite64", "a:4"},
    {"pwritev", "a:5"},
    {"pwritev64", "a:6"},
    {"pwritev2", "a:7"},
    {"pwritev64v2", "a:8"},
    {"ftruncate", "a:10"},
    {"ftruncate64", "a:11"},
    {"truncate", "a:12"},
    {"truncate64", "a:13"},
    {"rename", "b:13"},
    {"renameat", "c:13"},
    {"renameat2", "d:13"},
    {"link", "d:13 e:13"},
    {"linkat", "d:13 e:13 f:13"},
    {"unlink", "d:13 f:13"},
    {"unlinkat", "d:13"},
    {"fsync", "d:13"},
    {"fdatasync", "d:13"},
    {"msync", "d:13"},
    {"copy_file_range", "d:13 g:13"},
};
constexpr long kDirectCalls = sizeof kCalls / sizeof kCalls[0];

// The names and lengths of the files in dir but the library's database.
std::string marks(const std::string &dir) {
    std::string out;
    for (const std::string &name : lgtest::dir_entries(dir)) {
        if (name.rfind("lib", 0) == 0) continue;
        struct stat st;
        if (stat((dir + "/" + name).c_str(), &st) != 0) continue;
        out += (out.empty() ? "" : " ") + name + ":" + std::to_string(st.st_size);
    }
    return out;
}

std::vector<std::string> log_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::istringstream in(crash::file_text(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CrashPoints : public ::testing::Test {
  protected:
    // Runs the calls mode in a fresh directory, killed at call k (0: not
    // killed) on side when; its wait status, the directory in *dir.
    int run_calls(long k, const char *when, std::string *dir) {
        *dir = root.file("calls." + std::to_string(++runs));
        EXPECT_EQ(mkdir(dir->c_str(), 0755), 0);
        log = *dir + ".log";
        crash::Env env{{"LG_CRASH_CALLS", log}};
        if (k > 0) {
            env.push_back({"LG_CRASH_AT", std::to_string(k)});
            env.push_back({"LG_CRASH_WHEN", when});
        }
        return crash::run_driver(DriverRun{LG_CRASH_DRIVER, {"calls", *dir}, env, *dir + ".run"});
    }

    lgtest::TempDir root;
    std::string log;
    int runs = 0;
};

TEST_F(CrashPoints, EachCallIsCountedAndAKillLandsOnTheSideAsked) {
    for (long k = 1; k <= kDirectCalls; k++) {
        for (const char *when : {"before", "after"}) {
            const auto &call = kCalls[k - 1];
            SCOPED_TRACE(std::string("killed ") + when + " call " + std::to_string(k) + " (" + call.call + ")");
            std::string dir;
            const int status = run_calls(k, when, &dir);
            ASSERT_TRUE(crash::killed_by_sigkill(status))
                << crash::status_text(status) << ": " << crash::file_text(dir + ".run.err");
            const std::vector<std::string> lines = log_lines(log);
            ASSERT_EQ(lines.size(), static_cast<size_t>(k));
            EXPECT_EQ(lines.back(), std::to_string(k) + " " + call.call);
            const bool after = std::string(when) == "after";
            const std::string expected = after ? call.marks : k == 1 ? "a:0" : kCalls[k - 2].marks;
            // The file copied to is made just before the copy.
            EXPECT_EQ(marks(dir), std::string(call.call) == "copy_file_range" && !after ? "d:13 g:0" : expected);
        }
    }
}

TEST_F(CrashPoints, TheSharedLibrarysCallsAreCountedToo) {
    std::string dir;
    const int whole = run_calls(0, "before", &dir);
    ASSERT_TRUE(crash::exited_ok(whole)) << crash::status_text(whole) << ": " << crash::file_text(dir + ".run.err");
    EXPECT_EQ(marks(dir), kCalls[kDirectCalls - 1].marks);
    const std::vector<std::string> lines = log_lines(log);
    ASSERT_GT(lines.size(), static_cast<size_t>(kDirectCalls));
    for (long k = 0; k < kDirectCalls; k++) EXPECT_EQ(lines[k], std::to_string(k + 1) + " " + kCalls[k].call);
    // The append's one write of its record: a kill before it leaves the
    // library's table without the record, a kill after it with it.
    long append = 0;
    for (size_t i = kDirectCalls; i < lines.size() && append == 0; i++)
        if (lines[i] == std::to_string(i + 1) + " write") append = static_cast<long>(i + 1);
    ASSERT_GT(append, 0) << "no write counted after the driver's own calls";
    for (const char *when : {"before", "after"}) {
        SCOPED_TRACE(std::string("killed ") + when + " the library's write");
        const int status = run_calls(append, when, &dir);
        ASSERT_TRUE(crash::killed_by_sigkill(status)) << crash::status_text(status);
        const std::string records = crash::file_text(dir + "/lib.remark");
        EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), std::string(when) == "after" ? 1 : 0) << records;
    }
}

TEST_F(CrashPoints, AKillPastTheLastCallLetsTheRunEnd) {
    std::string dir;
    ASSERT_TRUE(crash::exited_ok(run_calls(0, "before", &dir)));
    const long calls = static_cast<long>(log_lines(log).size());
    const int past = run_calls(calls + 1, "before", &dir);
    EXPECT_TRUE(crash::exited_ok(past)) << crash::status_text(past);
    EXPECT_EQ(static_cast<long>(log_lines(log).size()), calls);
    const int last = run_calls(calls, "after", &dir);
    EXPECT_TRUE(crash::killed_by_sigkill(last)) << crash::status_text(last);
}

}  // namespace
