// expand_env: $NAME, ${NAME}, "$$" and a leading "~", with the environment
// set per test and restored afterwards; and that nothing is ever run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lg/host.h"
#include "temp_dir.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvTest : public ::testing::Test {
  protected:
    // The old value has to be saved before the change, or TearDown would have nothing to go back
    // to. A null value removes the variable.
    void set(const char *name, const char *value) {
        remember(name);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Also runs after a failed assertion, so changes do not leak into later tests. A variable that
    // was not set before is removed again, not left as an empty string.
    void TearDown() override {
        for (auto &[name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    static std::string expand(const char *s) {
        char *out = expand_env(s);
        std::string text = out ? out : "<null>";
        std::free(out);
        return text;
    }

  private:
    // Only the first call for a name saves anything. A test may set HOME twice, and a second
    // record would hold the test's own value and overwrite the real one on restoring.
    void remember(const char *name) {
        for (auto &entry : saved_) {
            if (entry.first == name) return;
        }
        const char *old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    // nullopt stands for a variable that was not set, which is different from one set to "".
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvTest, References) {
    set("LGTEST_A", "alpha");
    set("LGTEST_EMPTY", "");
    set("LGTEST_UNSET", nullptr);
    set("LGTEST_REF", "$LGTEST_A ${LGTEST_A} ~");
    set("HOME", "/home/tester");
    struct Case {
        const char *in, *want;
    };
    // Input is taken from left to right. In "$$$LGTEST_A" the first two signs make one "$" and the
    // third starts a reference, giving "$alpha". Whatever is not a well-formed reference stays as
    // written, while an unset name gives nothing.
    const Case cases[] = {
        {"", ""},
        {"plain/path", "plain/path"},
        {"$LGTEST_A/x", "alpha/x"},
        {"/db/$LGTEST_A", "/db/alpha"},
        {"${LGTEST_A}x", "alphax"},
        {"$LGTEST_Ax", ""},                 // the name runs on: LGTEST_Ax is unset
        {"$LGTEST_A.db", "alpha.db"},
        {"$LGTEST_A$LGTEST_A", "alphaalpha"},
        {"a:$LGTEST_UNSET:b", "a::b"},
        {"${LGTEST_UNSET}/y", "/y"},
        {"[$LGTEST_EMPTY]", "[]"},
        {"$LGTEST_REF", "$LGTEST_A ${LGTEST_A} ~"},  // values are not expanded again
        {"a$$b", "a$b"},
        {"$$LGTEST_A", "$LGTEST_A"},
        {"$$$LGTEST_A", "$alpha"},
        {"${LGTEST_A", "${LGTEST_A"},
        {"${LGTEST_A x}", "${LGTEST_A x}"},
        {"${}", "${}"},
        {"${1}", "${1}"},
        {"$1", "$1"},
        {"cost $", "cost $"},
        {"a$-b", "a$-b"},
        {"$(echo hi)", "$(echo hi)"},
        {"`echo hi`", "`echo hi`"},
        {"~", "/home/tester"},
        {"~/db/{demo}", "/home/tester/db/{demo}"},
        {"~user/db", "~user/db"},
        {"a/~/b", "a/~/b"},
        {"x:~/b", "x:~/b"},
        {"~$LGTEST_A", "~alpha"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(expand(c.in), c.want) << "input: " << c.in;
    }
}

TEST_F(EnvTest, TildeWithoutHomeIsKept) {
    set("HOME", nullptr);
    // Without HOME there is nothing to put in, so the "~" stays. An empty HOME does count as set:
    // "~/db" becomes "/db".
    EXPECT_EQ(expand("~/db"), "~/db");
    EXPECT_EQ(expand("~"), "~");
    set("HOME", "");
    EXPECT_EQ(expand("~/db"), "/db");
}

TEST_F(EnvTest, NothingIsRun) {
    lgtest::TempDir dir;
    std::string mark = dir.file("ran");
    set("LGTEST_CMD", ("$(touch " + mark + ")").c_str());
    // The first two inputs hold a command themselves; the last two bring one in through a
    // variable's value.
    std::string inputs[] = {"$(touch " + mark + ")", "`touch " + mark + "`", "$LGTEST_CMD", "${LGTEST_CMD}"};
    for (const std::string &in : inputs) {
        std::string got = expand(in.c_str());
        // Commands in the input come back unchanged, and the variable gives its value as plain
        // text.
        EXPECT_EQ(got, in == "$LGTEST_CMD" || in == "${LGTEST_CMD}" ? "$(touch " + mark + ")" : in);
    }
    // The file would exist if any of the four touch commands had run.
    EXPECT_FALSE(std::filesystem::exists(mark)) << "a command was run";
}

TEST_F(EnvTest, NullGivesNull) { EXPECT_EQ(expand_env(nullptr), nullptr); }

}  // namespace
