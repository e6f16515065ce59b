// lgdb show on a terminal: a listing longer than the terminal goes through
// the pager ($PAGER, less -S when unset), a shorter one, --no-pager, an
// empty PAGER or no less to be found print straight; run on a
// pseudo-terminal of 24 lines, with a stand-in pager that keeps what it is
// given.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lgtest {
namespace {

struct TerminalRun {
    int status = -1;
    std::string shown;  // what reached the terminal, newlines as the terminal turns them (\r\n)
};

// lgdb with args on a new pseudo-terminal of 24 lines and 200 columns, with
// PAGER and PATH as given (nullopt: PAGER unset, PATH the test's own).
TerminalRun on_terminal(const std::vector<std::string> &args, const std::optional<std::string> &pager,
                        const std::optional<std::string> &path) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (pager)
            setenv("PAGER", pager->c_str(), 1);
        else
            unsetenv("PAGER");
        if (path) setenv("PATH", path->c_str(), 1);
        unsetenv("LINES");
        std::vector<char *> argv{const_cast<char *>(LG_TEST_LGDB)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(LG_TEST_LGDB, argv.data());
        _exit(127);
    }
    TerminalRun run;
    if (pid < 0) return run;
    char buf[4096];
    for (;;) {
        const ssize_t got = read(master, buf, sizeof buf);
        if (got > 0) {
            run.shown.append(buf, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the terminal's last writer has closed it
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

long count_lines(const std::string &text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A stand-in pager at path: it keeps its arguments and what it reads beside
// itself, in args and paged.
void write_pager(const TempDir &dir, const std::string &path) {
    write_file(path, "#!/bin/sh\necho \"$*\" > '" + dir.file("args") + "'\ncat > '" + dir.file("paged") + "'\n");
    chmod(path.c_str(), 0755);
}

TEST(LgdbPager, LongListingsOnATerminalGoThroughThePager) {
    DemoCopy demo;
    const TempDir tools;
    mkdir(tools.file("bin").c_str(), 0755);
    mkdir(tools.file("empty").c_str(), 0755);
    write_pager(tools, tools.file("pager"));
    write_pager(tools, tools.file("bin/less"));
    const std::string arrival = demo.db() + ".arrival", origin = demo.db() + ".origin";
    const std::optional<std::string> test_path, unset;
    const std::string with_less = tools.file("bin") + ":/usr/bin:/bin";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::optional<std::string> pager, path;
        long lines;                     // of the listing, its header too
        bool paged;                     // through the pager, else straight to the terminal
        const char *pager_args;         // what the pager is started with, when paged
        const char *note = "";          // the line lgdb says on the terminal, when paged
    };
    const Case cases[] = {
        {"longer than the terminal, PAGER set", {"show", arrival, "sta", "iphase"}, tools.file("pager"), test_path,
         121, true, ""},
        {"PAGER unset: less -S", {"show", arrival, "sta"}, unset, with_less, 121, true, "-S"},
        {"a view shown on the terminal", {"join", origin, "assoc"}, tools.file("pager"), test_path, 121, true, "",
         "lgdb: 10 of the view's 44 fields shown; pipe the view into lgdb show - to see every field, or into lgdb "
         "show - FIELD... for those you name\r\n"},
        {"lines: a line a field", {"show", origin, "orid", "mb", "--format", "lines"}, tools.file("pager"), test_path,
         12 * 3 - 1, true, ""},
        {"wide rows turned into lines, longer than the terminal", {"show", origin}, tools.file("pager"), test_path,
         12 * 26 - 1, true, "",
         "lgdb: rows are wider than the terminal's 200 columns: shown one field per line; --format columns shows "
         "them as columns\r\n"},
        {"the same rows as columns fit", {"show", origin, "--format", "columns"}, tools.file("pager"), test_path, 13,
         false, nullptr},
        {"fits the terminal", {"show", origin, "orid", "mb"}, tools.file("pager"), test_path, 13, false, nullptr},
        {"one line short of the terminal", {"show", arrival, "sta", "--limit", "22"}, tools.file("pager"), test_path,
         23, false, nullptr},
        {"as long as the terminal, the prompt's line too", {"show", arrival, "sta", "--limit", "23"},
         tools.file("pager"), test_path, 24, true, ""},
        {"--no-pager", {"show", arrival, "sta", "--no-pager"}, tools.file("pager"), test_path, 121, false, nullptr},
        {"PAGER empty: none", {"show", arrival, "sta"}, std::string(), test_path, 121, false, nullptr},
        {"PAGER unset and no less", {"show", arrival, "sta"}, unset, tools.file("empty"), 121, false, nullptr},
    };
    for (const Case &c : cases) {
        unlink(tools.file("paged").c_str());
        unlink(tools.file("args").c_str());
        const TerminalRun run = on_terminal(c.args, c.pager, c.path);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.shown;
        if (c.paged) {
            ASSERT_TRUE(exists(tools.file("paged"))) << c.what << ": no pager ran; the terminal showed\n" << run.shown;
            EXPECT_EQ(count_lines(read_file(tools.file("paged"))), c.lines) << c.what;
            EXPECT_EQ(read_file(tools.file("args")), std::string(c.pager_args) + "\n") << c.what;
            EXPECT_EQ(run.shown, c.note) << c.what << ": the listing reached the terminal past the pager";
        } else {
            EXPECT_FALSE(exists(tools.file("paged"))) << c.what << ": the pager ran";
            EXPECT_EQ(count_lines(run.shown), c.lines) << c.what << ":\n" << run.shown;
        }
    }
}

TEST(LgdbPager, NoPagerWhenOutputIsNoTerminal) {
    DemoCopy demo;
    const TempDir tools;
    write_pager(tools, tools.file("pager"));
    const ScopedEnv pager{"PAGER", tools.file("pager")};
    const Outcome run = lgdb({"show", demo.db() + ".arrival", "sta"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(run.out).size(), 121u);
    EXPECT_FALSE(exists(tools.file("paged")));
}

// A reader who quits the pager before the end ends lgdb quietly, with
// status 0: a listing far longer than the pipe to the pager holds.
TEST(LgdbPager, QuittingThePagerEndsTheListing) {
    const TempDir tools;
    const Outcome made = lggen({"--origins", "500", tools.file("big/db")});
    ASSERT_EQ(made.status, 0) << made.err;
    write_file(tools.file("quit"), "#!/bin/sh\nhead -c 100 > /dev/null\n");
    chmod(tools.file("quit").c_str(), 0755);
    const TerminalRun run = on_terminal({"show", tools.file("big/db.arrival")}, tools.file("quit"), std::nullopt);
    EXPECT_EQ(run.status, 0) << run.shown;
    // Only the note that the wide rows are shown as lines, said before them.
    EXPECT_EQ(run.shown, "lgdb: rows are wider than the terminal's 200 columns: shown one field per line; --format "
                         "columns shows them as columns\r\n");
}

}  // namespace
}  // namespace lgtest
