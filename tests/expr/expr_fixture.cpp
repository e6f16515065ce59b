// The css3.0 database of the expression tests and the printed forms of
// compiled trees (contracts in expr_fixture.h).
#include "expr_fixture.h"

#include <cstdio>

namespace lgtest {

// Opens a fresh database with two added tables, compiles texts against its tables and turns trees
// into text by capturing what exshow_expression prints. Tests call tree_of, which goes through
// compile and postfix to shown. SetUp has to succeed before any table is looked up.
std::string shown(Expression *tree, int flag) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    exshow_expression(tree, flag);
    // Printed text may still sit in the stdio buffer, and the capture would miss it without this
    // flush.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

std::string postfix(Expression *tree) {
    std::string out;
    for (char c : shown(tree, 0)) {
        // A blank is dropped at the start or after another blank, so " lat  2  * " becomes "lat 2
        // *" once the end is trimmed too.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void ExprDatabase::SetUp() {
    write_file(dir.file("db"), "css3.0\n");
    std::string path = dir.file("db");
    ASSERT_EQ(dbopen(path.data(), const_cast<char *>("r+"), &db), 0) << take_messages();
    // The two relations supply field types for the tests: a Dbptr in grouped and a binary float in
    // binary.
    char extra[] =
        "Attribute bundle Dbptr ( 32 ) ;\n"
        "Attribute fsample Bfloat ( 4 ) ;\n"
        "Relation grouped Fields ( lat bundle ) ;\n"
        "Relation binary Fields ( lat fsample ) ;\n";
    ASSERT_EQ(dbcompile(db, extra), 0) << take_messages();
    elog_clear_register(0);
}

void ExprDatabase::TearDown() {
    dbclose(db);
    elog_clear_register(0);
}

Dbptr ExprDatabase::table(const char *name) {
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    EXPECT_GE(t.table, 0) << "no table " << name;
    return t;
}

Compiled ExprDatabase::compile(const std::string &text, const char *table_name, int type) {
    Compiled c;
    std::string copy = text;
    c.status = dbex_compile(table(table_name), copy.data(), &c.tree, type);
    return c;
}

std::string ExprDatabase::tree_of(const std::string &text, const char *table_name) {
    elog_clear_register(0);
    Compiled c = compile(text, table_name);
    // The prefix keeps a failure from being taken for a printed tree.
    if (c.status < 0) return "failed: " + take_messages();
    return postfix(c.tree);
}

}  // namespace lgtest
