// Typing of compiled expressions: the type dbex_compile returns, the type
// of the root after a requested conversion, and the whole tree printed
// with types, for every kind of node the compiler makes.
#include "expr_fixture.h"

namespace {

using lgtest::Compiled;
using lgtest::shown;
using lgtest::take_messages;

// Compiles short expression texts against tables of the fixture's css3.0 database and checks the
// returned status, the types and shape of the tree, and the registered messages. Tests go through
// compile(), whose Compiled object frees the tree at the end of its scope, so nodes are read only
// while it lives. Two globals set by the compile are checked beside the returned tree: Tree, the
// root before any requested conversion, and Db_eval, the table and field it was left at. The
// message register is shared as well, so the loops clear it before each compile and what they read
// belongs to one text.
struct TypedCase {
    const char *text;
    const char *table;
    // 0 asks for no conversion. Asking dbSTRING of "nass + 1" leaves status at dbINTEGER, the
    // expression's own type, while root_type becomes dbSTRING.
    int requested;
    int status;     // what dbex_compile returns
    int root_type;  // type of the tree handed back
    // Postfix text, operands before their operator, with each node's type in brackets before it.
    // It is compared exactly, so uneven blanks such as those in "(real)^" and "NULL(boolean)" must
    // be kept.
    const char *printed;
};

class CompileTypes : public lgtest::ExprDatabase {};

TEST_F(CompileTypes, TreesWithTheirTypes) {
    // A conversion is a node of its own, printed right after the operand it wraps. In '12' + 1 the
    // text is made an integer before the sum; in lat * 2 the integer 2 is made real because lat
    // is.
    const TypedCase cases[] = {
        {"nass + 1", "origin", 0, dbINTEGER, dbINTEGER, "(integer) nass (integer) 1 (integer) + "},
        {"nass + 1", "origin", dbSTRING, dbINTEGER, dbSTRING,
         "(integer) nass (integer) 1 (integer) + (string) type-conversion "},
        {"1 + 2", "origin", dbINTEGER, dbINTEGER, dbINTEGER, "(integer) 1 (integer) 2 (integer) + "},
        // A requested type no value converts to compiles to a root of no type.
        {"nass + 1", "origin", exREGEXP, dbINTEGER, 0,
         "(integer) nass (integer) 1 (integer) + (invalid) type-conversion "},
        {"time - time", "origin", 0, dbREAL, dbREAL, "(time) time (time) time (real) - "},
        {"'12' + 1", "origin", 0, dbINTEGER, dbINTEGER,
         "(string) \"12\" (integer) type-conversion (integer) 1 (integer) + "},
        {"auth == time", "origin", 0, dbBOOLEAN, dbBOOLEAN,
         "(string) auth (time) type-conversion (time) time (boolean) EQ "},
        {"jdate + 1", "origin", 0, dbYEARDAY, dbYEARDAY, "(yearday) jdate (integer) 1 (yearday) + "},
        {"lat * 2", "origin", 0, dbREAL, dbREAL, "(real) lat (integer) 2 (real) type-conversion (real) * "},
        {"nass ^ 2", "origin", 0, dbREAL, dbREAL,
         "(integer) nass (real) type-conversion (integer) 2 (real) type-conversion (real)^"},
        {"nass % 2", "origin", 0, dbINTEGER, dbINTEGER, "(integer) nass (integer) 2 (integer) % "},
        {"lat | 1", "origin", 0, dbINTEGER, dbINTEGER, "(real) lat (integer) type-conversion (integer) 1 (integer) | "},
        {"lat && auth", "origin", 0, dbBOOLEAN, dbBOOLEAN,
         "(real) lat (boolean) type-conversion (string) auth (boolean) type-conversion (boolean) AND "},
        {"nass . 'x'", "origin", 0, dbSTRING, dbSTRING,
         "(integer) nass (string) type-conversion (string) \"x\" (string) . "},
        {"auth =~ /A.*/", "origin", 0, dbBOOLEAN, dbBOOLEAN, "(string) auth (regexp) /RE/ (boolean) LIKE "},
        {"lat !~ /1/", "origin", 0, dbBOOLEAN, dbBOOLEAN,
         "(real) lat (string) type-conversion (regexp) /RE/ (boolean) UNLIKE "},
        {"nass > 1 ? auth : 3", "origin", 0, dbSTRING, dbSTRING,
         "(integer) nass (integer) 1 (boolean) GT (string) auth (integer) 3 (string) type-conversion (string) ? "},
        {"-lat", "origin", 0, dbREAL, dbREAL, "(real) lat (real) negative "},
        {"[ 'echo' nass ]", "origin", 0, dbSTRING, dbSTRING,
         "(string) \"echo\" (integer) nass (string) type-conversion (string) Exec"},
        {"[| 'x' ]", "origin", 0, dbSTRING, dbSTRING, "(string) \"x\" (string) Pipe"},
        {"lat == NULL", "origin", 0, dbBOOLEAN, dbBOOLEAN, "(real) lat (real) NULL(boolean) EQ "},
        {"auth != NULL", "origin", 0, dbBOOLEAN, dbBOOLEAN, "(string) auth (string) NULL(boolean) NE "},
        {"_2001-01-01 12:00:00_ + 1", "origin", 0, dbTIME, dbTIME,
         "(time) 2001-01-01 (001) 12:00:00.000 (integer) 1 (time) type-conversion (time) + "},
        {"2.5", "origin", 0, dbREAL, dbREAL, "(real) 2.5 "},
        {"sqrt(lat)", "origin", 0, dbREAL, dbREAL, "(real) lat (real) sqrt"},
        {"distance(lat, lon, 0, 90)", "origin", 0, dbREAL, dbREAL,
         "(real) lat (real) lon (integer) 0 (real) type-conversion (integer) 90 (real) type-conversion "
         "(real) distance"},
        {"strlen(nass)", "origin", 0, dbINTEGER, dbINTEGER,
         "(integer) nass (string) type-conversion (integer) strlen"},
        {"now()", "origin", 0, dbTIME, dbTIME, "(time) now"},
        {"record()", "origin", 0, dbINTEGER, dbINTEGER, "(integer) record"},
        {"max(lat)", "origin", 0, dbREAL, dbREAL, "(real) lat (real) max_table"},
        {"count()", "origin", 0, dbINTEGER, dbINTEGER, "(integer) count_table"},
        {"patsub(auth, 'A(.*)', 'B')", "origin", 0, dbSTRING, dbSTRING,
         "(string) auth (regexp) /RE/ (string) \"B\" (string) patsub"},
        {"nass := 3.7", "origin", 0, dbINTEGER, dbINTEGER,
         "(real) 3.7 (integer) type-conversion (integer) nass (integer) := "},
        {"auth := NULL", "origin", 0, dbSTRING, dbSTRING, "(string) NULL(string) auth (string) := "},
        // An inner node of no type compiles; only the root must have one.
        {"(time + time) > 0", "origin", 0, dbBOOLEAN, dbBOOLEAN,
         "(time) time (invalid) type-conversion (time) time (invalid) type-conversion (invalid) + "
         "(invalid) type-conversion (integer) 0 (invalid) type-conversion (boolean) GT "},
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The last check of the loop expects no messages at all, so one left from an earlier case
        // would be blamed on this one.
        elog_clear_register(0);
        Compiled t = compile(c.text, c.table, c.requested);
        // A failed ASSERT leaves the whole test, not just this case; the lines below dereference
        // the tree and can't go on without it.
        ASSERT_EQ(t.status, c.status) << take_messages();
        ASSERT_NE(t.tree, nullptr);
        EXPECT_EQ(t.tree->type, c.root_type);
        EXPECT_EQ(shown(t.tree, 1), c.printed);
        // Tree lies one level down only when a conversion node was put on top. "nass + 1" asked as
        // dbSTRING has root type dbSTRING against status dbINTEGER, so Tree is the left child; "1
        // + 2" asked as dbINTEGER needs no conversion, so Tree is the root itself.
        EXPECT_EQ(Tree, c.requested && c.root_type != c.status ? t.tree->left : t.tree);
        EXPECT_EQ(take_messages(), "");
    }
}

TEST_F(CompileTypes, TreeIsTheRootBeforeTheRequestedConversion) {
    Compiled t = compile("nass + 1", "origin", dbSTRING);
    ASSERT_EQ(t.status, dbINTEGER);
    EXPECT_EQ(t.tree->kind, exCONVERSION);
    // The node's value.i holds the type converted from, here dbINTEGER; the type converted to is
    // in its type field.
    EXPECT_EQ(t.tree->value.i, dbINTEGER);
    EXPECT_EQ(Tree, t.tree->left);
    EXPECT_EQ(Db_eval.table, table("origin").table);
}

// NULL takes its type from the field beside it, as in lat == NULL, so alone it has none. For two
// strings or two times, + has no result type.
TEST_F(CompileTypes, RootWithoutATypeFails) {
    // The last: a conditional takes the type of its true branch.
    for (const char *text : {"'a' + 'b'", "time + time", "NULL", "lat > 1 ? NULL : 1"}) {
        SCOPED_TRACE(text);
        elog_clear_register(0);
        Compiled t = compile(text);
        EXPECT_EQ(t.status, dbINVALID);
        EXPECT_EQ(t.tree, nullptr);
        // The global must be cleared too, or a caller could still reach a tree that was never
        // handed to it.
        EXPECT_EQ(Tree, nullptr);
        EXPECT_EQ(take_messages(), std::string("Expression could not be compiled: ") + text + "\n");
    }
}

TEST_F(CompileTypes, ARequestedTypeOutsideTheTableFailsTheCompile) {
    // The caller's fault: refused with ex_to_type's message, the process
    // going on and nothing of the parsed tree kept (the sanitizer build
    // checks that it is freed).
    for (int requested : {8, -1, dbDBPTR}) {
        SCOPED_TRACE(requested);
        elog_clear_register(0);
        // The text is sound and compiles with other requests, so the failure can come only from
        // the requested type.
        Compiled t = compile("nass + 1", "origin", requested);
        EXPECT_EQ(t.status, dbINVALID);
        EXPECT_EQ(t.tree, nullptr);
        EXPECT_EQ(Tree, nullptr);
        EXPECT_EQ(take_messages(), "Bad type " + std::to_string(requested) + " in ex_to_type \n");
    }
}

TEST_F(CompileTypes, UnaryMinusOnANonNumberWarnsAndCompiles) {
    for (const char *text : {"-auth", "-time", "-jdate"}) {
        SCOPED_TRACE(text);
        elog_clear_register(0);
        Compiled t = compile(text);
        // The three texts have different types, so any positive status will do; it also guards the
        // dereferences below.
        ASSERT_GT(t.status, 0);
        EXPECT_EQ(t.tree->value.i, exNEGATIVE);
        // The minus keeps its operand's type and no conversion to a number is inserted: -auth
        // stays a string.
        EXPECT_EQ(t.tree->type, t.tree->left->type);
        EXPECT_EQ(take_messages(), std::string("eval : bad unary minus sign\n\t near '") + text + "'\n");
    }
}

TEST_F(CompileTypes, NullSharesTheNameAndTypeOfItsField) {
    Compiled t = compile("lat == NULL");
    ASSERT_EQ(t.status, dbBOOLEAN);
    Expression *field = t.tree->left, *null = t.tree->right;
    ASSERT_EQ(field->kind, exFIELD);
    ASSERT_EQ(null->kind, exNULL);
    EXPECT_EQ(null->type, dbREAL);
    // EXPECT_EQ on two char pointers compares addresses, so equal copies of the name would fail
    // here; the text itself is checked on the next line.
    EXPECT_EQ(null->value.s, field->value.s);  // shared, freed once with the field
    EXPECT_STREQ(field->value.s, "lat");
}

TEST_F(CompileTypes, AssignmentLeavesDbEvalAtTheField) {
    // Assignment groups from the right, giving nass := (ndef := 1). Each assignment node has its
    // value on the left and its target on the right.
    Compiled t = compile("nass := ndef := 1");
    ASSERT_EQ(t.status, dbINTEGER);
    Dbptr nass = dblookup(table("origin"), nullptr, nullptr, const_cast<char *>("nass"), nullptr);
    EXPECT_EQ(Db_eval.table, nass.table);
    // Both targets are in origin, so only the field number shows that Db_eval ended at nass and
    // not at ndef.
    EXPECT_EQ(Db_eval.field, nass.field);
    // The outer assignment's target is nass; its value is the inner one.
    EXPECT_STREQ(t.tree->right->value.s, "nass");
    EXPECT_EQ(t.tree->left->value.i, exASSIGN);
    EXPECT_STREQ(t.tree->left->right->value.s, "ndef");
}

TEST_F(CompileTypes, QualifiedNamesAreOneName) {
    Compiled t = compile("origin.lat + 1");
    ASSERT_EQ(t.status, dbREAL);
    // The dot belongs to the name here, unlike the concatenation in nass . 'x'.
    EXPECT_STREQ(t.tree->left->value.s, "origin.lat");
    // Taken as an operator, the dot would show up after two operands, origin and lat. The
    // conversion is that of the integer 1 to real, to match lat.
    EXPECT_EQ(lgtest::postfix(t.tree), "origin.lat 1 type-conversion +");
}

}  // namespace
