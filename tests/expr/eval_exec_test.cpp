// Running commands from expressions: the words as the argument vector
// without a shell, output and error read back without one trailing
// newline, a missing program failing only its evaluation.
#include <string>

#include "eval_fixture.h"

namespace {

using lgtest::Outcome;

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
        EXPECT_EQ(o.code, c.value.empty() ? 0 : 1);
        EXPECT_EQ(o.messages, "");
    }
}

TEST_F(EvalExec, OutputIsCutAt1024Bytes) {
    const Outcome o = eval("['printf' '%01500d' '7']");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.s, std::string(1024, '0'));
}

TEST_F(EvalExec, MissingProgramFailsThatEvaluationOnly) {
    Outcome o = eval("['lg-no-such-program-x2' 'a']");
    EXPECT_EQ(o.code, dbINVALID);
    EXPECT_TRUE(o.s_null);
    EXPECT_NE(o.messages.find("Couldn't exec lg-no-such-program-x2"), std::string::npos) << o.messages;
    o = eval("['echo' 'still here']");
    EXPECT_EQ(o.s, "still here");
    EXPECT_EQ(o.code, 1);
}

TEST_F(EvalExec, CommandInsideAnExpression) {
    Outcome o = eval("['echo' '41'] + 1");
    EXPECT_EQ(o.type, dbINTEGER);
    EXPECT_EQ(o.i, 42);
    o = eval("['echo' sta] == sta", "arrival", 1);
    EXPECT_EQ(o.code, 1);
}

}  // namespace
