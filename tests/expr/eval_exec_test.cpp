// Running commands from expressions: the words as the argument vector
// without a shell, output and error read back without one trailing
// newline, a missing program failing only its evaluation; and commands run
// from many threads at once, each evaluation reading its own child.
#include <dirent.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "eval_fixture.h"

namespace {

using lgtest::Outcome;

// Runs real commands from expressions and compares the text that comes back, first one at a time
// and then from eight threads at once. A command's output is a string value like any other, so it
// can be converted or compared inside a larger expression. The threaded test shares its compiled
// trees between the workers and afterwards checks that the process has no descriptors or children
// left over.
class EvalExec : public lgtest::EvalDatabase {};

TEST_F(EvalExec, OutputOfTheCommand) {
    const struct {
        const char *text;
        const char *table;
        std::string value;
    } cases[] = {
        {"['echo' 'hi']", "origin", "hi"},
        {"['echo' 'abc']", "origin", "abc"},
        {"['echo' sta]", "arrival", "AB"},
        {"['echo' nass + 1]", "origin", "8"},
        {"['true']", "origin", ""},
        {"['printf' 'a\\nb\\n\\n']", "origin", "a\nb\n"},
        // No shell: its characters are words like any other.
        {"['echo' '$HOME;' '`x`' '|' 'x']", "origin", "$HOME; `x` | x"},
        {"['sh' '-c' 'echo out; echo err >&2' ]", "origin", "out\nerr"},
        {"['cat']", "origin", ""},  // standard input is empty
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome o = eval(c.text, c.table, 0);
        ASSERT_EQ(o.type, dbSTRING) << o.messages;
        EXPECT_EQ(o.s, c.value);
        // The code follows the value: empty output gives 0 and any other text here gives 1,
        // whatever stream it came from.
        EXPECT_EQ(o.code, c.value.empty() ? 0 : 1);
        EXPECT_EQ(o.messages, "");
    }
}

TEST_F(EvalExec, OutputIsCutAt1024Bytes) {
    // printf pads the 7 to 1500 digits, that is 1499 zeros and then the 7, so the first 1024 bytes
    // are all zeros.
    const Outcome o = eval("['printf' '%01500d' '7']");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.s, std::string(1024, '0'));
}

TEST_F(EvalExec, MissingProgramFailsThatEvaluationOnly) {
    Outcome o = eval("['lg-no-such-program-x2' 'a']");
    EXPECT_EQ(o.code, dbINVALID);
    EXPECT_TRUE(o.s_null);
    EXPECT_NE(o.messages.find("Couldn't exec lg-no-such-program-x2"), std::string::npos) << o.messages;
    // A command that works straight after the failure shows that nothing of it carries over.
    o = eval("['echo' 'still here']");
    EXPECT_EQ(o.s, "still here");
    EXPECT_EQ(o.code, 1);
}

TEST_F(EvalExec, CommandInsideAnExpression) {
    // The output '41' is text and is converted to an integer because the other operand is one.
    Outcome o = eval("['echo' '41'] + 1");
    EXPECT_EQ(o.type, dbINTEGER);
    EXPECT_EQ(o.i, 42);
    o = eval("['echo' sta] == sta", "arrival", 1);
    EXPECT_EQ(o.code, 1);
}

class ExecThreads : public lgtest::EvalDatabase {};

// The descriptors open in this process.
int open_descriptors() {
    DIR *d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (readdir(d)) n++;
    closedir(d);
    return n;
}

TEST_F(ExecThreads, EveryEvaluationReadsItsOwnCommand) {
    const struct {
        const char *text;
        const char *table;
        long record;
        int code;
        std::string value;  // "(null)" for no text
    } cases[] = {
        {"['echo' sta]", "arrival", 0, 1, "AB"},
        {"['echo' sta]", "arrival", 1, 1, "ABC"},
        {"['printf' '%s:%s' sta arid]", "arrival", 1, 1, "ABC:12"},
        {"['echo' nass + 1] + 1", "origin", 0, 1, "9"},
        {"['sh' '-c' 'echo out; echo err >&2']", "origin", 0, 1, "out\nerr"},
        {"['cat']", "origin", 0, 0, ""},
        {"['printf' '%01500d' '7']", "origin", 0, 1, std::string(1024, '0')},
        {"['lg-no-such-program-x2' 'a']", "origin", 0, dbINVALID, "(null)"},
    };
    struct Compiled {
        Expression *tree = nullptr;
        Dbptr at;
    };
    std::vector<Compiled> trees;
    for (const auto &c : cases) {
        Compiled t;
        t.at = record(c.table, c.record);
        // Asking for dbSTRING makes every tree yield text, so one char pointer can receive any
        // result; the integer 9 arrives as "9".
        ASSERT_NE(dbex_compile(t.at, const_cast<char *>(c.text), &t.tree, dbSTRING), dbINVALID) << c.text;
        trees.push_back(t);
    }
    // Counted once the tables have been opened and compiled against, so that only what the
    // evaluations leave behind can change it.
    const int descriptors = open_descriptors();

    constexpr int kThreads = 8, kEach = 40;
    // One list for each thread, sized beforehand, lets every worker write to its own without a
    // lock.
    std::vector<std::vector<std::string>> wrong(kThreads);
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; w++) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEach; i++) {
                // The offset w makes the eight threads start on eight different cases, so
                // different commands run side by side.
                const size_t k = static_cast<size_t>(i + w) % trees.size();
                char *s = nullptr;
                const int code = dbex_eval(trees[k].at, trees[k].tree, 0, &s);
                const std::string value = s ? s : "(null)";
                std::free(s);
                if (code != cases[k].code || value != cases[k].value) {
                    wrong[w].push_back(std::string(cases[k].text) + " gave " + std::to_string(code) + " '" + value +
                                       "'");
                }
            }
        });
    }
    for (auto &t : workers) t.join();
    for (int w = 0; w < kThreads; w++) EXPECT_EQ(wrong[w], std::vector<std::string>{}) << "thread " << w;
    // No pipe end is left open and no child is left unreaped.
    EXPECT_EQ(open_descriptors(), descriptors);
    errno = 0;
    // -1 with ECHILD means there are no children at all; 0 would mean one still running, and a
    // positive number one that had ended but was not yet collected.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // Freed only after every thread has been joined, since the workers share the trees.
    for (auto &t : trees) dbex_free(t.tree);
    elog_clear_register(0);
}

}  // namespace
