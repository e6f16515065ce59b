// Every message the compiler registers, with the token and the text before
// the read position that place it, and the failure they leave: no tree,
// dbINVALID, Tree cleared.

#include <string>

#include "expr_fixture.h"

namespace {

using lgtest::Compiled;
using lgtest::take_messages;

// Feeds the compiler texts it must refuse and compares what it registers, mostly word for word.
// Most cases go through expect_failure, which also checks that no tree is returned and that Tree
// is cleared. Tests whose messages hold text that may vary, such as the regular expression
// library's own reason, check only the fixed parts. The scanner can fail before the parser does,
// so one text may leave two messages, the scanner's first. A few texts just inside a limit are
// compiled as well, to pin where the limit lies.
struct Failure {
    const char *text;
    const char *table;
    const char *messages;  // everything registered, in order
};

class CompileErrors : public lgtest::ExprDatabase {
  protected:
    // Compares the whole register and not just a part of it, so an extra message fails the test as
    // surely as a missing one. That works only because the register is cleared just before the
    // compile.
    void expect_failure(const std::string &text, const char *table_name, const std::string &messages) {
        SCOPED_TRACE(text);
        elog_clear_register(0);
        Compiled t = compile(text, table_name);
        EXPECT_EQ(t.status, dbINVALID);
        EXPECT_EQ(t.tree, nullptr);
        EXPECT_EQ(Tree, nullptr);
        EXPECT_EQ(take_messages(), messages);
    }
};

TEST_F(CompileErrors, ParserAndActionMessages) {
    // "near" names the token last read and then the text up to the read position; at the end of
    // the input there is no token, so only the text is shown. The parser may have read one token
    // past the culprit, which is why 'nosuch + 1' is reported near '+'. In 'nass + ndef + orid -'
    // ten back falls on the last letter of ndef, so the context moves back over that word. The
    // 32-character row stops at 24 and so begins at its ninth character.
    const Failure cases[] = {
        {"", "origin", "eval : syntax error\n"},
        {"1 +", "origin", "eval : syntax error\n\t near '1 +'\n"},
        {"nass ndef", "origin", "eval : syntax error\n\t near 'ndef' in 'nass ndef'\n"},
        {"sta =~ 'AB'", "arrival", "eval : syntax error\n\t near 'AB' in 'sta =~ 'AB''\n"},
        {"sta =~ sta", "arrival", "eval : syntax error\n\t near 'sta' in 'sta =~ sta'\n"},
        {"f(,nass)", "origin", "eval : syntax error\n\t near ',' in 'f(,'\n"},
        {"sqrt(nass,)", "origin", "eval : syntax error\n\t near ')' in 'sqrt(nass,)'\n"},
        {"(nass", "origin", "eval : syntax error\n\t near '(nass'\n"},
        {"nass ? 1", "origin", "eval : syntax error\n\t near 'nass ? 1'\n"},
        {"[ ]", "origin", "eval : syntax error\n\t near ']' in '[ ]'\n"},
        {"nass = 1", "origin", "eval : syntax error\n\t near '=' in 'nass ='\n"},
        {"(nass) := 1", "origin", "eval : syntax error\n\t near ':=' in '(nass) :='\n"},
        {"'it''s'", "origin", "eval : syntax error\n\t near 's' in ''it''s''\n"},
        {"nass\r", "origin", "eval : syntax error\n\t near '\r' in 'nass\r'\n"},
        // The context starts 10 back, and further back over a word cut
        // there, but never more than 24 back.
        {"nass + ndef + orid -", "origin", "eval : syntax error\n\t near ' ndef + orid -'\n"},
        {"123456789012345678901234567890 +", "origin",
         "eval : syntax error\n\t near '9012345678901234567890 +'\n"},
        {"nosuch + 1", "origin", "eval : field 'nosuch' not found in database \n\t near '+' in 'nosuch +'\n"},
        {"nosuch.lat", "origin", "eval : field 'nosuch.lat' not found in database \n\t near 'nosuch.lat'\n"},
        {"NULLX", "origin", "eval : field 'NULLX' not found in database \n\t near 'NULLX'\n"},
        {"sta := 1", "origin", "eval : field 'sta' not found in table 'origin' \n\t near 'sta := 1'\n"},
        {"nosuch(1)", "origin", "eval : function not recognized: 'nosuch' \n\t near ')' in 'nosuch(1)'\n"},
        {"sqrt(1, 2)", "origin",
         "eval : sqrt: wrong number of arguments -- want 1, got 2 \n\t near ')' in 'sqrt(1, 2)'\n"},
        {"now(1)", "origin", "eval : now: wrong number of arguments -- want 0, got 1 \n\t near ')' in 'now(1)'\n"},
        {"count(1)", "origin",
         "eval : count: wrong number of arguments -- want 0, got 1 \n\t near ')' in 'count(1)'\n"},
        // The generic extfile picks the table form, which wants one.
        {"extfile(1, 2)", "origin",
         "eval : extfile: wrong number of arguments -- want 1, got 2 \n\t near ')' in 'extfile(1, 2)'\n"},
        {"patsub(auth, auth, 'B')", "origin", "eval : pattern in patsub must be string\n\t near ')' in ' auth, 'B')'\n"},
        {"patsub(auth, 1, 'B')", "origin", "eval : pattern in patsub must be string\n\t near ')' in '(auth, 1, 'B')'\n"},
        {"3 == NULL", "origin", "eval : first operand of expression using NULL must be a field\n\t near '3 == NULL'\n"},
        {"(lat + 1) != NULL", "origin",
         "eval : first operand of expression using NULL must be a field\n\t near ' 1) != NULL'\n"},
        {"lat < NULL", "origin",
         "eval : The only relational operators allowed with NULL are '==' and '!=' \n\t near 'lat < NULL'\n"},
        {"3 >= NULL", "origin",
         "eval : The only relational operators allowed with NULL are '==' and '!=' \n\t near '3 >= NULL'\n"},
        // Binary fields and stored pointers have no expression type.
        {"bundle", "grouped", "eval : field 'bundle' has type dbDBPTR, which expressions cannot use \n\t near 'bundle'\n"},
        {"fsample * 2", "binary",
         "eval : field 'fsample' has type dbBFLOAT, which expressions cannot use \n\t near '*' in 'fsample *'\n"},
        {"fsample := 1", "binary",
         "eval : field 'fsample' has type dbBFLOAT, which expressions cannot use \n\t near 'fsample := 1'\n"},
        // Only the first failure is reported.
        {"nosuch + other", "origin", "eval : field 'nosuch' not found in database \n\t near '+' in 'nosuch +'\n"},
    };
    for (const Failure &c : cases) expect_failure(c.text, c.table, c.messages);
}

// The database is passed without choosing a table, so the assignment has no table in which to look
// for its field.
TEST_F(CompileErrors, AssignmentNeedsATable) {
    elog_clear_register(0);
    Expression *tree = nullptr;
    char text[] = "lat := 1";
    EXPECT_EQ(dbex_compile(db, text, &tree, 0), dbINVALID);
    EXPECT_EQ(tree, nullptr);
    // Asking the name of no table may register why first.
    std::string m = take_messages();
    std::string want = "eval : field 'lat' not found in table '**bad dbquery**' \n\t near 'lat := 1'\n";
    // Guards the subtraction below: with a shorter register the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(m.size(), want.size());
    EXPECT_EQ(m.substr(m.size() - want.size()), want);
}

// The limit is on what the parser must hold while it waits for something to close, not on the
// length of the text.
TEST_F(CompileErrors, NestingLimit) {
    // 499 parentheses nest within the limit, 500 do not.
    auto nested = [](int n) { return std::string(n, '(') + "nass" + std::string(n, ')'); };
    Compiled deep = compile(nested(499));
    EXPECT_EQ(deep.status, dbINTEGER) << take_messages();
    // There is no word to widen the context over, so it is just the ten characters before the read
    // position.
    expect_failure(nested(500), "origin", "eval : yacc stack overflow\n\t near '(' in '(((((((((('\n");
    // Each minus waits for its operand, so a run of them piles up just as open parentheses do.
    expect_failure(std::string(600, '-') + "nass", "origin", "eval : yacc stack overflow\n\t near '-' in '----------'\n");
    // A long chain of one operator does not nest, however long.
    std::string chain = "nass";
    // Every " + 1" is combined with the sum before it as soon as it has been read, so the parser's
    // stack stays equally shallow for all 20,000 links.
    for (int i = 0; i < 20000; i++) chain += " + 1";
    Compiled flat = compile(chain);
    EXPECT_EQ(flat.status, dbINTEGER);
}

TEST_F(CompileErrors, ScannerMessages) {
    // A pattern that does not compile ends the input, so the parse fails too.
    elog_clear_register(0);
    Compiled bad = compile("auth =~ /(/");
    EXPECT_EQ(bad.status, dbINVALID);
    EXPECT_EQ(bad.tree, nullptr);
    std::string m = take_messages();
    // rfind with position 0 can only match at the start, so this is a test for a prefix. What
    // follows the prefix is the library's own wording and is left open.
    EXPECT_EQ(m.rfind("'(' failed to compile: ", 0), 0u) << m;
    // The newline in front makes sure the parser's message starts a line of its own after the
    // scanner's.
    EXPECT_NE(m.find("\neval : syntax error\n\t near 'auth =~ /(/'\n"), std::string::npos) << m;

    // A failed include supplies nothing, so the parser finds no expression and adds its own
    // message after the scanner's.
    expect_failure("@/nonexistent/include", "origin",
                   "Couldn't open '/nonexistent/include' to include at line 1\n\tNo such file or directory\n"
                   "eval : syntax error\n\t near '/nonexistent/include'\n");
    // The line counted is that of the including text.
    expect_failure("'a\nb' . @/nonexistent/include", "origin",
                   "Couldn't open '/nonexistent/include' to include at line 2\n\tNo such file or directory\n"
                   "eval : syntax error\n\t near '/nonexistent/include'\n");
}

TEST_F(CompileErrors, IncludeFailuresFailTheCompile) {
    // The files form a chain: the text includes one, one includes two, and two includes three. The
    // last holds a valid expression, so nothing but the depth can make the chain fail.
    lgtest::write_file(dir.file("one"), '@' + dir.file("two"));
    lgtest::write_file(dir.file("two"), '@' + dir.file("three"));
    lgtest::write_file(dir.file("three"), "1\n");
    struct Case {
        std::string text;
        std::string first;  // the scanner's message
        bool syntax_error;  // whether the parse then fails too
    };
    // Whether the parser complains too depends on what it had when the input broke off. "1 + "
    // still lacks its right operand, and the 2 after the include is not reached, so a syntax error
    // follows. "1 + 2" is already complete, so only the failed read makes the compile fail.
    const Case cases[] = {
        {'@' + dir.file("one"), "Includes nested more than 1 deep\n", true},
        // A directory opens but cannot be read.
        {"1 + @" + dir.path() + " 2", "read failed compiling expression\n", true},
        // What came before parses, and the compile fails all the same.
        {"1 + 2 @" + dir.path(), "read failed compiling expression\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        elog_clear_register(0);
        Compiled t = compile(c.text);
        EXPECT_EQ(t.status, dbINVALID);
        EXPECT_EQ(t.tree, nullptr);
        std::string m = take_messages();
        EXPECT_EQ(m.substr(0, c.first.size()), c.first);
        // The parser's message has to follow the scanner's directly. The comparison gives true or
        // false and must agree with the flag, so the last case also proves that no syntax error
        // comes next.
        EXPECT_EQ(m.substr(c.first.size()).rfind("eval : syntax error\n\t near '", 0) == 0, c.syntax_error) << m;
    }
}

TEST_F(CompileErrors, OverLongTextsAreRefused) {
    // The longest text that is accepted; the refused cases below are built by adding to it.
    std::string fits(8191, 'x');
    Compiled text_ok = compile("auth == '" + fits + "'");
    EXPECT_EQ(text_ok.status, dbBOOLEAN) << take_messages();
    Compiled pattern_ok = compile("auth =~ /" + fits + "/");
    EXPECT_EQ(pattern_ok.status, dbBOOLEAN) << take_messages();

    struct Case {
        std::string text;
        const char *message;
    };
    // The second text has no closing quote and is still refused for its length, not for being
    // open. In the last one the escaped slash does not end the pattern but counts towards it,
    // which takes it over the limit.
    const Case cases[] = {
        {"auth == '" + fits + "x'", "quoted text longer than 8191 characters\n"},
        {"auth == \"" + fits + fits, "quoted text longer than 8191 characters\n"},
        {"auth =~ /" + fits + "x/", "regular expression longer than 8191 characters\n"},
        {"auth =~ /" + fits + "\\/", "regular expression longer than 8191 characters\n"},
    };
    for (const Case &c : cases) {
        elog_clear_register(0);
        Compiled t = compile(c.text);
        EXPECT_EQ(t.status, dbINVALID);
        std::string m = take_messages();
        // Only the start is compared, because further messages may follow. The failure output is
        // cut to 200 characters to keep it readable.
        EXPECT_EQ(m.rfind(c.message, 0), 0u) << m.substr(0, 200);
    }
}

}  // namespace
