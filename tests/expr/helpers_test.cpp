// The small calls around the compiler: dbis_expression, dbfield_type,
// eqfunct, exnew, ex_to_type and the shape of the function table.
#include <cctype>
#include <cstring>
#include <string>

#include "expr_fixture.h"

namespace {

// The call is given no database, so 0 says only that the text is shaped like a name, not that such
// a field exists. Letters, digits, underscores and dots keep it a name, and so does empty text; a
// space or a trailing newline is enough to make it an expression.
TEST(DbisExpression, NamesAndExpressions) {
    const struct {
        const char *text;
        int want;
    } cases[] = {
        {"origin.lat", 0}, {"lat", 0}, {"", 0}, {"_x9", 0}, {"lat+1", 1},
        {"lat 1", 1},      {"a-b", 1}, {"f()", 1}, {"x\n", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(dbis_expression(const_cast<char *>(c.text)), c.want) << c.text;
}

// The expected rows are positions in the table, so inserting a function ahead of one of them
// shifts its number here. Case counts and a mere prefix does not match: "max_" gives -1 although
// max_table exists.
TEST(Eqfunct, FindsRowsByExactName) {
    const struct {
        const char *name;
        int row;
    } cases[] = {
        {"distance", 0}, {"atan", 14}, {"patsub", 58}, {"%MAX", 71}, {"min_table", 76},
        {"Distance", -1}, {"", -1}, {"max_", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(eqfunct(const_cast<char *>(c.name)), c.row) << c.name;
}

TEST(FunctionTable, GenericRowsAreFollowedByTheirForms) {
    // This agrees with the Eqfunct test, where min_table sits at 76, the last index.
    ASSERT_EQ(LGnfunctions, 77);
    int generic = 0;
    for (int i = 0; i < LGnfunctions; i++) {
        const Function &f = LGFunctions[i];
        EXPECT_TRUE(f.type >= dbBOOLEAN && f.type <= dbSTRING) << f.name;
        if (f.kind != exGENERIC) continue;
        generic++;
        // Stops the test before the two reads below could run past the end of the table.
        ASSERT_LT(i + 2, LGnfunctions) << f.name;
        std::string group = LGFunctions[i + 1].name, whole = LGFunctions[i + 2].name;
        // extfile breaks the naming rule, and the continue also exempts its two forms from the
        // lextype comparison.
        if (std::string(f.name) == "extfile") {
            EXPECT_EQ(group, "%dbfilename");
            EXPECT_EQ(whole, "%dbextfile");
            continue;
        }
        // sum -> %sum_group, sum_table; %MAX -> %max_group, max_table.
        std::string base = f.name[0] == '%' ? std::string(f.name + 1) : std::string(f.name);
        // The cast matters because tolower is undefined for a negative char.
        for (char &ch : base) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(group, "%" + base + "_group");
        EXPECT_EQ(whole, base + "_table");
        EXPECT_EQ(LGFunctions[i + 1].lextype, f.lextype);
        EXPECT_EQ(LGFunctions[i + 2].lextype, f.lextype);
    }
    EXPECT_EQ(generic, 5);  // count, extfile, sum, %MAX, %MIN
}

TEST(Exnew, ZeroedNodeWithItsValue) {
    Expression *e = exnew(dbINTEGER, exIMMEDIATE, -7);
    EXPECT_EQ(e->type, dbINTEGER);
    EXPECT_EQ(e->kind, exIMMEDIATE);
    EXPECT_EQ(e->value.i, -7);
    EXPECT_EQ(e->left, nullptr);
    EXPECT_EQ(e->right, nullptr);
    EXPECT_EQ(e->x3, nullptr);
    EXPECT_EQ(e->x4, nullptr);
    EXPECT_EQ(e->expr_tbl, nullptr);
    EXPECT_EQ(e->binding, nullptr);
    dbex_free(e);
}

// A conversion wraps the node instead of changing it. For dbINTEGER to dbREAL the result has type
// dbREAL, the old node as left, and dbINTEGER in value.i to record the source type.
TEST(ExToType, ConversionNodesByTheTable) {
    const struct {
        int from, to;
        int result;  // 0 the node itself, else the type of the new node
    } cases[] = {
        {dbINTEGER, dbINTEGER, 0},  {dbINTEGER, dbBOOLEAN, 0}, {dbINTEGER, dbYEARDAY, 0},
        {dbREAL, dbTIME, 0},        {dbTIME, dbREAL, 0},       {dbSTRING, dbSTRING, 0},
        {dbINTEGER, dbREAL, dbREAL}, {dbSTRING, dbTIME, dbTIME}, {dbTIME, dbSTRING, dbSTRING},
        {dbREAL, dbBOOLEAN, dbBOOLEAN}, {dbBOOLEAN, dbREAL, dbREAL},
        // No conversion exists: a node of no type.
        {dbBOOLEAN, dbTIME, -1}, {dbSTRING, exREGEXP, -1}, {0, dbINTEGER, -1}, {exREGEXP, dbSTRING, -1},
        {dbINTEGER, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        Expression *node = exnew(c.from, exIMMEDIATE, 0);
        Expression *got = ex_to_type(node, c.to);
        if (c.result == 0) {
            EXPECT_EQ(got, node);
        } else {
            // Fatal, because the checks below only make sense on a separate wrapper node.
            ASSERT_NE(got, node);
            EXPECT_EQ(got->kind, exCONVERSION);
            EXPECT_EQ(got->left, node);
            EXPECT_EQ(got->value.i, c.from);
            // The table writes -1 for a node of type 0, since 0 there already means that the node
            // itself comes back.
            EXPECT_EQ(got->type, c.result < 0 ? 0 : c.result);
        }
        // One call covers both outcomes: got is either node itself or the parent holding it as
        // left. Freeing node as well would release it twice.
        dbex_free(got);
    }
}

// Unlike a pair without a conversion, which still yields a node of type 0, a bad target type
// yields null and a message.
TEST(ExToType, ABadTypeIsRefusedAndTheNodeLeftToItsOwner) {
    for (int type : {8, -1, dbDBPTR}) {
        SCOPED_TRACE(type);
        // Empties the register so that the message compared below can only come from this call.
        elog_clear_register(0);
        Expression *node = exnew(dbINTEGER, exIMMEDIATE, 1);
        EXPECT_EQ(ex_to_type(node, type), nullptr);
        EXPECT_EQ(lgtest::take_messages(), "Bad type " + std::to_string(type) + " in ex_to_type \n");
        EXPECT_EQ(node->type, dbINTEGER);
        EXPECT_EQ(node->kind, exIMMEDIATE);
        EXPECT_EQ(node->left, nullptr);
        // The null result means node was not taken over, so it still has to be freed here.
        dbex_free(node);
    }
}

TEST(DbexFree, AcceptsNullAndFreesEveryPart) {
    EXPECT_EQ(dbex_free(nullptr), 0);
    // x4 and list entries are released too (the sanitizer build checks).
    Expression *root = exnew(dbSTRING, exEXEC, 0);
    root->expr_tbl = newtbl(2);
    Expression *word = exnew(dbSTRING, exIMMEDIATE, 0);
    // The texts are heap copies because the tree owns them: dbex_free on the root releases them,
    // and nothing else here does.
    word->value.s = strdup("echo");
    pushtbl(root->expr_tbl, word);
    root->x4 = exnew(dbSTRING, exFIELD, 0);
    root->x4->value.s = strdup("sta");
    EXPECT_EQ(dbex_free(root), 0);
}

class FieldType : public lgtest::ExprDatabase {};

TEST_F(FieldType, ByAttributeNameInTheSchema) {
    const struct {
        const char *name;
        int type;
    } cases[] = {
        {"lat", dbREAL},          {"time", dbTIME},          {"jdate", dbYEARDAY}, {"sta", dbSTRING},
        {"orid", dbINTEGER},      {"origin.lat", dbREAL},
        // The table part must be a relation; the attribute need not be its field.
        {"arrival.lat", dbREAL},  {"nosuch.lat", dbINVALID}, {"origin.nosuch", dbINVALID},
        {"nosuch", dbINVALID},    {"", dbINVALID},           {"bundle", dbDBPTR}, {"fsample", dbBFLOAT},
    };
    for (const auto &c : cases) EXPECT_EQ(dbfield_type(db, const_cast<char *>(c.name)), c.type) << c.name;
    // A copy is altered so that the fixture's own db stays valid. With a bad database number even
    // lat, which resolves above, gives dbINVALID.
    Dbptr none = db;
    none.database = -1;
    EXPECT_EQ(dbfield_type(none, const_cast<char *>("lat")), dbINVALID);
    none.database = 999;
    EXPECT_EQ(dbfield_type(none, const_cast<char *>("lat")), dbINVALID);
}

}  // namespace
