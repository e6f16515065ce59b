// Trees as deep as their text is long (long left-leaning chains), and the
// trace that dbex_debug turns on.
#include <cstdio>
#include <string>

#include "eval_fixture.h"

namespace {

using lgtest::Outcome;

// Builds very long expressions in loops and checks their values, then checks the printed trace.
// Each link of a flat chain adds a level to the tree, while nested parentheses also make the
// parser wait. The trace is a setting of the whole process, so the test that turns it on must turn
// it off again.
class EvalDepth : public lgtest::EvalDatabase {};

TEST_F(EvalDepth, LongFlatChains) {
    const int n = 100000;  // deeper than a recursive walk could go on an 8 MB stack
    std::string sum = "nass";
    for (int i = 0; i < n; i++) sum += "+1";
    Outcome o = eval(sum);
    ASSERT_EQ(o.compiled, dbINTEGER) << o.messages;
    EXPECT_EQ(o.i, 7 + n);

    std::string both = "nass > 0";
    // Every link is true for record 0, so the evaluation has to go through the whole chain to give
    // 1.
    for (int i = 0; i < n; i++) both += "&&lat>0";
    o = eval(both);
    ASSERT_EQ(o.compiled, dbBOOLEAN) << o.messages.substr(0, 200);
    EXPECT_EQ(o.code, 1);
    o = eval(both, "origin", 1);
    EXPECT_EQ(o.code, 0);

    std::string text = "''";
    for (int i = 0; i < 5000; i++) text += ".'x'";
    o = eval(text);
    ASSERT_EQ(o.compiled, dbSTRING) << o.messages.substr(0, 200);
    EXPECT_EQ(o.s, std::string(5000, 'x'));
}

TEST_F(EvalDepth, NestingAsDeepAsTheCompilerAllows) {
    std::string text;
    for (int i = 0; i < 150; i++) text += "(1+";
    text += "nass";
    for (int i = 0; i < 150; i++) text += ")";
    const Outcome o = eval(text);
    ASSERT_EQ(o.compiled, dbINTEGER) << o.messages.substr(0, 200);
    // The 150 ones are added to nass, which is 7.
    EXPECT_EQ(o.i, 157);
}

TEST_F(EvalDepth, DebugTrace) {
    Expression *tree = nullptr;
    ASSERT_EQ(dbex_compile(record("origin", 0), const_cast<char *>("nass + 1"), &tree, 0), dbINTEGER);
    EXPECT_EQ(dbex_debug(1), 0);
    long v = 0;
    // Empties the buffer first, so that earlier output does not end up in the capture.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dbex_eval(record("origin", 0), tree, 0, &v), 1);
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // dbex_debug returns the previous setting, which is 1 here.
    EXPECT_EQ(dbex_debug(0), 1);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(out.rfind("\tRPN: ", 0), 0u) << out;
    EXPECT_NE(out.find('7'), std::string::npos) << out;  // the field's value is shown
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dbex_eval(record("origin", 0), tree, 0, &v), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    dbex_free(tree);
}

}  // namespace
