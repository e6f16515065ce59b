// lgdb sql's shell, typed at on a pseudo-terminal: prompts, a statement
// over two lines with the continuation prompt, the dot-commands, an error
// that leaves the shell running, and the history file.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_database.h"
#include "lgdb_run.h"
#include "temp_dir.h"

namespace {

class Terminal {
  public:
    // Starts lgdb sql database on a new pseudo-terminal, HOME set to home
    // (unset when empty).
    Terminal(const std::string &database, const std::string &home) : Terminal({"sql", database}, home) {}
    // Starts lgdb with args, every stream on a new pseudo-terminal.
    Terminal(const std::vector<std::string> &args, const std::string &home) {
        pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("TERM", "dumb", 1);
            if (home.empty())
                unsetenv("HOME");
            else
                setenv("HOME", home.c_str(), 1);
            std::vector<char *> argv{const_cast<char *>(LG_TEST_LGDB)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0 && fd_ >= 0; }

    // Everything printed since the last call, up to and including the
    // first `until` in it (carriage returns dropped); "" when it did not
    // come within ten seconds.
    std::string read_until(const std::string &until) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seen_.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; i++)
                if (buf[i] != '\r') seen_ += buf[i];
        }
        const size_t at = seen_.find(until);
        if (at == std::string::npos) return "";
        std::string out = seen_.substr(0, at + until.size());
        seen_.erase(0, at + until.size());
        return out;
    }
    void type(const std::string &text) { ASSERT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    // The exit status once the shell has ended.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string seen_;
};

const char kPrompt[] = "lgdb> ";
const char kMore[] = "  ...> ";

TEST(LgdbSqlShell, TypedOnATerminal) {
    if (sqltest::lgdb({"help", "sql"}).status != 0) GTEST_SKIP() << "lgdb was built without SQL";
    lgtest::DemoCopy demo;
    lgtest::TempDir home;
    Terminal t(demo.db(), home.path());
    ASSERT_TRUE(t.started());
    EXPECT_NE(t.read_until(kPrompt).find(".help for the dot-commands"), std::string::npos);

    struct Step {
        std::string typed, wait_for;
        std::vector<std::string> shown;  // each found in what came before wait_for
    } steps[] = {
        {".tables\n", kPrompt, {"arrival\nassoc\nevent\n", "wfdisc\n"}},
        {".schema site\n", kPrompt, {"CREATE TABLE site (sta TEXT, ondate INTEGER, offdate INTEGER, lat REAL"}},
        {".mode csv\n", kPrompt, {}},
        {".headers off\n", kPrompt, {}},
        // A statement over two lines: the second prompt says it goes on.
        {"SELECT count(*)\n", kMore, {}},
        {"  FROM arrival WHERE sta = 'ST06';\n", kPrompt, {"\n9\n"}},
        // An error is shown, and the shell goes on.
        {"SELECT nosuch;\n", kPrompt, {"error: no such column: nosuch"}},
        {".headers on\n", kPrompt, {}},
        {".mode json\n", kPrompt, {}},
        {"SELECT orid, ml FROM origin WHERE orid = 1;\n", kPrompt, {"{\"orid\":1,\"ml\":null}"}},
        {".mode lines\n", kPrompt, {}},
        {".timer on\n", kPrompt, {}},
        {"SELECT 7 AS seven;\n", kPrompt, {"seven = 7\n", "time: "}},
        {".mode xml\n", kPrompt, {"usage: .mode columns|csv|tsv|json|lines"}},
        {".frobnicate\n", kPrompt, {"no command .frobnicate"}},
        {".help\n", kPrompt, {".headers on|off", ".schema [TABLE]", ".timer on|off", ".quit"}},
    };
    for (const Step &s : steps) {
        t.type(s.typed);
        const std::string out = t.read_until(s.wait_for);
        EXPECT_FALSE(out.empty()) << "no " << s.wait_for << " after " << s.typed;
        for (const std::string &want : s.shown)
            EXPECT_NE(out.find(want), std::string::npos) << s.typed << " showed:\n" << out;
    }
    t.type(".quit\n");
    EXPECT_EQ(t.wait(), 0);
    const std::string history = lgtest::read_file(home.file(".lgdb_sql_history"));
    EXPECT_NE(history.find("SELECT count(*)"), std::string::npos) << history;
    EXPECT_NE(history.find(".mode json"), std::string::npos) << history;
}

TEST(LgdbSqlShell, EndOfInputLeavesAndRunsWithoutHome) {
    if (sqltest::lgdb({"help", "sql"}).status != 0) GTEST_SKIP() << "lgdb was built without SQL";
    lgtest::DemoCopy demo;
    Terminal t(demo.db(), "");
    ASSERT_TRUE(t.started());
    ASSERT_FALSE(t.read_until(kPrompt).empty());
    t.type("SELECT 40 + 2 AS answer;\n");
    EXPECT_NE(t.read_until(kPrompt).find("42"), std::string::npos);
    t.type("\x04");  // the end of input, as ctrl-D types it
    EXPECT_EQ(t.wait(), 0);
}

// On a terminal, lgdb export shows its progress on standard error; off
// one it says nothing there (LgdbExport.RowsAreWhatShowShows).
TEST(LgdbSqlShell, ExportShowsProgressOnATerminal) {
    if (sqltest::lgdb({"help", "export"}).status != 0) GTEST_SKIP() << "lgdb was built without SQL";
    lgtest::DemoCopy demo;
    Terminal t({"export", demo.db(), demo.dir().file("out.sqlite"), "--tables", "arrival"}, "");
    ASSERT_TRUE(t.started());
    const std::string out = t.read_until("arrival: 120 records, 2 indexes\n");
    EXPECT_NE(out.find("arrival: 120 of 120 records"), std::string::npos) << out;
    EXPECT_EQ(t.wait(), 0);
}

}  // namespace
