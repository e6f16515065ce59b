// The printed forms of types, values and node payloads, and the postfix
// order of whole trees, including the kinds only hand-made trees reach.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "expr_fixture.h"

namespace {

// Captures what the exshow functions print and compares it exactly, blanks included. The tests
// climb from types and single values through operator words and node payloads to whole trees,
// first built by hand and then compiled from text. The hand-made values reach codes outside the
// known ranges, which must print a fixed notice. Because the forms are compared whole, a change of
// one blank in the printing shows up here.
std::string captured(const std::function<void()> &print) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    print();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST(Exshow, Types) {
    const char *names[] = {"(invalid)", "(boolean)", "(integer)", "(real)", "(time)", "(yearday)", "(string)",
                           "(regexp)"};
    // The type codes 0 to 7 are also the places in names, so the order of that list matters.
    for (int t = 0; t <= 7; t++) EXPECT_EQ(captured([&] { exshow_type(t); }), names[t]);
    EXPECT_EQ(captured([] { exshow_type(8); }), "(**UNKNOWN**)");
    EXPECT_EQ(captured([] { exshow_type(-102); }), "(**UNKNOWN**)");
}

TEST(Exshow, Values) {
    // The rows share this one value, and each row's set function stores into it through a
    // reference.
    Exvalue v;
    const struct {
        std::function<void()> set;
        int type;
        const char *out;
    } cases[] = {
        {[&] { v.i = 5; }, 0, "(invalid)"},
        {[&] { v.i = 7; }, dbBOOLEAN, " true "},
        {[&] { v.i = 0; }, dbBOOLEAN, " false "},
        {[&] { v.i = -12; }, dbINTEGER, " -12 "},
        {[&] { v.i = 2001001; }, dbYEARDAY, " 2001001 "},
        {[&] { v.d = 0.1; }, dbREAL, " 0.1 "},
        {[&] { v.d = 100.0; }, dbREAL, " 100 "},
        {[&] { v.d = NAN; }, dbREAL, " nan "},
        {[&] { v.d = 978350400.5; }, dbTIME, " 2001-01-01 (001) 12:00:00.500 "},
        {[&] { v.s = const_cast<char *>("ABC"); }, dbSTRING, " \"ABC\" "},
        {[&] { v.s = nullptr; }, dbSTRING, " \"(null)\" "},
        {[&] { v.p = nullptr; }, exREGEXP, " /RE/ "},
        {[&] { v.i = 1; }, 9, "(**UNKNOWN**)"},
    };
    for (const auto &c : cases) {
        // The value is set just before printing, since the row before has left its own contents
        // there.
        c.set();
        EXPECT_EQ(captured([&] { exshow_immediate(&v, c.type); }), c.out) << c.out;
    }
}

TEST(Exshow, OperatorWords) {
    const char *words[] = {" OR ", " AND ", " LT ", " LE ", " EQ ", " GE ", " GT ", " NE ",
                           " + ", " - ", " * ", " / ", " LIKE ", " UNLIKE ", "^", " ? ",
                           " := ", " . ", " negative ", " % ", " | ", " & ", " >> ", " << "};
    Exvalue v;
    // The operator code is the place in words. The blanks belong to the expected text, and "^" is
    // the one word without them.
    for (long code = 0; code <= 23; code++) {
        v.i = code;
        EXPECT_EQ(captured([&] { exshow_value(&v, exOPERATOR, dbINTEGER); }), words[code]) << code;
    }
    // One code below and one above the known range must print the notice and not read outside the
    // table of words.
    for (long code : {-1L, 24L}) {
        v.i = code;
        EXPECT_EQ(captured([&] { exshow_value(&v, exOPERATOR, dbINTEGER); }), " unknown operator ");
    }
}

TEST(Exshow, PayloadByKind) {
    Exvalue v;
    // Function nodes hold a place in the function table, not a name. eqfunct finds the place of
    // sqrt, and each of these kinds must turn it back into the name.
    v.i = eqfunct(const_cast<char *>("sqrt"));
    for (int kind : {exFUNCTION0, exFUNCTION1, exFUNCTION2, exFUNCTION3, exFUNCTION4, exPATSUB, exDBFUNCTION0,
                     exDBFUNCTION1, exAGGREGATE})
        EXPECT_EQ(captured([&] { exshow_value(&v, kind, dbREAL); }), " sqrt") << kind;
    // A place outside the table prints as (null) and must not be used to read a name.
    v.i = 77;  // past the table
    EXPECT_EQ(captured([&] { exshow_value(&v, exFUNCTION1, dbREAL); }), " (null)");
    v.s = const_cast<char *>("origin.lat");
    EXPECT_EQ(captured([&] { exshow_value(&v, exFIELD, dbREAL); }), " origin.lat ");
    // A NULL prints as itself, never the field name it shares.
    EXPECT_EQ(captured([&] { exshow_value(&v, exNULL, dbREAL); }), " NULL");
    v.i = dbINTEGER;
    EXPECT_EQ(captured([&] { exshow_value(&v, exCONVERSION, dbREAL); }), " type-conversion ");
    v.i = 0;
    EXPECT_EQ(captured([&] { exshow_value(&v, exEXEC, dbSTRING); }), " Exec");
    EXPECT_EQ(captured([&] { exshow_value(&v, exPIPE, dbSTRING); }), " Pipe");
    v.i = 3;
    EXPECT_EQ(captured([&] { exshow_value(&v, exIMMEDIATE, dbINTEGER); }), " 3 ");
    EXPECT_EQ(captured([&] { exshow_value(&v, exGENERIC, dbINTEGER); }), "** Error: Unknown kind 120 in node!!\n");
}

TEST(Exshow, WholeTreesInPostfixOrder) {
    // left, right, x3, x4, the list in order, then the node itself.
    Expression *root = exnew(dbINTEGER, exOPERATOR, exPLUS);
    // Each node's number is its expected place in the output, so a wrong order shows at once in
    // the printed digits.
    root->left = exnew(dbINTEGER, exIMMEDIATE, 1);
    root->right = exnew(dbINTEGER, exIMMEDIATE, 2);
    root->x3 = exnew(dbINTEGER, exIMMEDIATE, 3);
    root->x4 = exnew(dbINTEGER, exIMMEDIATE, 4);
    root->expr_tbl = newtbl(2);
    pushtbl(root->expr_tbl, exnew(dbINTEGER, exIMMEDIATE, 5));
    pushtbl(root->expr_tbl, exnew(dbINTEGER, exIMMEDIATE, 6));
    // The 0 hangs below the left node and must come before the 1, which shows that children are
    // printed before their parent at each depth.
    root->left->left = exnew(dbINTEGER, exIMMEDIATE, 0);
    // An integer prints with a blank on both sides, so neighbours stand two blanks apart. With
    // flag 1 the type goes before each value and takes the place of one of them.
    EXPECT_EQ(lgtest::shown(root, 0), " 0  1  2  3  4  5  6  + ");
    EXPECT_EQ(lgtest::shown(root, 1),
              "(integer) 0 (integer) 1 (integer) 2 (integer) 3 (integer) 4 (integer) 5 (integer) 6 (integer) + ");
    dbex_free(root);
    // An empty tree prints nothing, not even a type.
    EXPECT_EQ(lgtest::shown(nullptr, 1), "");
}

class ExshowCompiled : public lgtest::ExprDatabase {};

TEST_F(ExshowCompiled, FormsOfCompiledTrees) {
    // These forms show what compiling does to a text: the pattern of patsub becomes a regexp node
    // while its replacement stays a text, and max of a single field becomes max_table.
    const struct {
        const char *text;
        const char *printed;
    } cases[] = {
        {"nass > 0 ? lat : lon", " nass  0  GT  lat  lon  ? "},
        {"patsub(auth, 'x', 'y')", " auth  /RE/  \"y\"  patsub"},
        {"sqrt(lat) + 1.5", " lat  sqrt 1.5  + "},
        {"lat == NULL", " lat  NULL EQ "},
        {"max(lat)", " lat  max_table"},
    };
    for (const auto &c : cases) {
        // The object frees its tree at the end of each pass, also when the assertion below leaves
        // the test early.
        lgtest::Compiled t = compile(c.text);
        ASSERT_GT(t.status, 0) << c.text << lgtest::take_messages();
        EXPECT_EQ(lgtest::shown(t.tree, 0), c.printed) << c.text;
    }
}

}  // namespace
