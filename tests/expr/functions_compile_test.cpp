// Compiling calls: which table row a call becomes (substitutions by
// argument count, the group or table form of aggregates), its kind and
// arguments, and patsub's pattern compiled once.
#include <string>

#include "expr_fixture.h"

namespace {

using lgtest::Compiled;
using lgtest::take_messages;

// Compiles expression texts against tables and inspects the resulting trees; no tree is evaluated
// on a record. A text goes through compile, with a table name where the table decides the outcome,
// and the tests read the status and tree of the Compiled that comes back. The expected types of
// the calls come from LGFunctions itself, found through eqfunct by row name, so the compiler and
// the function table are held to each other. A call that cannot compile is judged by its status or
// its message text.
class FunctionCalls : public lgtest::ExprDatabase {};

TEST_F(FunctionCalls, RowChosenForEachCall) {
    struct Case {
        const char *text;
        const char *table;
        const char *row;
        int kind;
        int args;  // entries of expr_tbl
    };
    // The same spelling must reach different rows: max(lat) gives max_table on origin and
    // %max_group on grouped, while max(lat, lon) has two arguments and gives the plain max.
    // Likewise epoch2str becomes %epoch2str with two arguments and %zepoch2str with three. count()
    // has no argument to evaluate over records and is expected as exDBFUNCTION0, not exAGGREGATE.
    const Case cases[] = {
        {"max(lat)", "origin", "max_table", exAGGREGATE, 1},
        {"max(lat)", "grouped", "%max_group", exAGGREGATE, 1},
        {"min(lat)", "origin", "min_table", exAGGREGATE, 1},
        {"min(lat)", "grouped", "%min_group", exAGGREGATE, 1},
        {"sum(lat)", "origin", "sum_table", exAGGREGATE, 1},
        {"sum(lat)", "grouped", "%sum_group", exAGGREGATE, 1},
        {"count()", "origin", "count_table", exDBFUNCTION0, 0},
        {"count()", "grouped", "%count_group", exDBFUNCTION0, 0},
        {"max(lat, lon)", "origin", "max", exFUNCTION2, 2},
        {"min(3, 3)", "grouped", "min", exFUNCTION2, 2},
        {"extfile()", "origin", "%dbfilename", exDBFUNCTION0, 0},
        {"extfile('wfdisc')", "origin", "%dbextfile", exDBFUNCTION1, 1},
        {"epoch2str(time, '%Y')", "origin", "%epoch2str", exFUNCTION2, 2},
        {"epoch2str(time, '%Y', 'UTC')", "origin", "%zepoch2str", exFUNCTION3, 3},
        {"now()", "origin", "now", exFUNCTION0, 0},
        {"record()", "origin", "record", exDBFUNCTION0, 0},
        {"null('lat')", "origin", "null", exDBFUNCTION1, 1},
        {"distance(0, 0, 0, 90)", "origin", "distance", exFUNCTION4, 4},
        {"substr(auth, 1, 2)", "origin", "substr", exFUNCTION3, 3},
        {"atan(1, 1)", "origin", "atan", exFUNCTION2, 2},
        {"yearday(time)", "origin", "yearday", exFUNCTION1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + c.table);
        Compiled t = compile(c.text, c.table);
        // A status above zero is the result type; the assertion stops the test before a missing
        // tree is dereferenced.
        ASSERT_GT(t.status, 0) << take_messages();
        // Looked up by name, so the rows of LGFunctions may be reordered without touching the
        // cases.
        int row = eqfunct(const_cast<char *>(c.row));
        ASSERT_GE(row, 0);
        EXPECT_EQ(t.tree->value.i, row);
        EXPECT_EQ(t.tree->kind, c.kind);
        EXPECT_EQ(t.tree->type, LGFunctions[row].type);
        EXPECT_EQ(t.status, LGFunctions[row].type);
        EXPECT_EQ(maxtbl(t.tree->expr_tbl), c.args);
        // A row has one argtype for all its arguments, so in substr(auth, 1, 2) the numbers 1 and
        // 2 must already have the same type as auth. Calls without arguments skip the loop.
        for (long i = 0; i < maxtbl(t.tree->expr_tbl); i++)
            EXPECT_EQ(static_cast<Expression *>(gettbl(t.tree->expr_tbl, i))->type, LGFunctions[row].argtype);
    }
}

TEST_F(FunctionCalls, ArgumentsKeepTheirOrder) {
    Compiled t = compile("distance(lat, lon, depth, 90.5)");
    ASSERT_EQ(t.status, dbREAL);
    ASSERT_EQ(maxtbl(t.tree->expr_tbl), 4);
    const char *names[] = {"lat", "lon", "depth"};
    for (int i = 0; i < 3; i++) EXPECT_STREQ(static_cast<Expression *>(gettbl(t.tree->expr_tbl, i))->value.s, names[i]);
    // The literal is checked apart from the loop because an immediate number keeps its value in
    // value.d, while a field keeps its name in value.s.
    auto *last = static_cast<Expression *>(gettbl(t.tree->expr_tbl, 3));
    EXPECT_EQ(last->kind, exIMMEDIATE);
    EXPECT_DOUBLE_EQ(last->value.d, 90.5);
}

TEST_F(FunctionCalls, PatsubCompilesItsPatternOnce) {
    Compiled t = compile("patsub(auth, 'A(.*)', 'B')");
    ASSERT_EQ(t.status, dbSTRING) << take_messages();
    EXPECT_EQ(t.tree->kind, exPATSUB);
    // patsub hangs its arguments on left, right and x3 and leaves expr_tbl null, so code walking
    // expr_tbl does not meet them.
    EXPECT_EQ(t.tree->expr_tbl, nullptr);
    EXPECT_STREQ(t.tree->left->value.s, "auth");
    ASSERT_EQ(t.tree->right->type, exREGEXP);
    ASSERT_EQ(t.tree->right->kind, exIMMEDIATE);
    regmatch_t m[2];
    ASSERT_EQ(regexec(t.tree->right->value.regexp, "xAyz", 2, m, 0), 0);
    // In "xAyz" the match starts at offset 1 with the A, so the group begins at 2. This shows that
    // the compiled pattern still records its groups, which a replacement such as \1 needs.
    EXPECT_EQ(m[1].rm_so, 2);
    EXPECT_EQ(t.tree->x3->type, dbSTRING);
    EXPECT_STREQ(t.tree->x3->value.s, "B");
    // The replacement may be any text; a number is converted.
    Compiled n = compile("patsub(auth, 'x', nass)");
    ASSERT_EQ(n.status, dbSTRING);
    EXPECT_EQ(n.tree->x3->kind, exCONVERSION);

    elog_clear_register(0);
    Compiled bad = compile("patsub(auth, '(', 'B')");
    EXPECT_EQ(bad.status, dbINVALID);
    std::string m2 = take_messages();
    // rfind with position 0 tests for a prefix, which holds only because the register was cleared
    // before compiling. The regex library's own wording, which follows the prefix, is left
    // unchecked.
    EXPECT_EQ(m2.rfind("eval : patsub re '(' didn't compile: ", 0), 0u) << m2;
    EXPECT_NE(m2.find("\n\t near ')' in "), std::string::npos) << m2;
}

TEST_F(FunctionCalls, NamesBeginningWithPercentCannotBeWritten) {
    EXPECT_EQ(tree_of("%MAX(lat)"), "failed: eval : syntax error\n\t near '%' in '%'\n");
    // A row name without the percent sign can be written directly and skips the choice between
    // table and group form.
    EXPECT_EQ(tree_of("max_table(lat)"), "lat max_table");
}

}  // namespace
