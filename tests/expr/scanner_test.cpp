// The scanner as the compiled trees show it: constants and their values,
// time constants, quoted texts, patterns, names, the newline that ends an
// expression, comments and included files.
#include <cmath>
#include <cstdlib>
#include <string>

#include "expr_fixture.h"

namespace {

using lgtest::Compiled;
using lgtest::postfix;
using lgtest::take_messages;

class Scanner : public lgtest::ExprDatabase {};

TEST_F(Scanner, NumericConstants) {
    struct Case {
        const char *text;
        int type;
        double value;
    };
    const Case cases[] = {
        {"42", dbINTEGER, 42},      {"007", dbINTEGER, 7},     {"1.5", dbREAL, 1.5},
        {".5", dbREAL, 0.5},        {"2.", dbREAL, 2.0},       {"1e3", dbREAL, 1000},
        {"1E+3", dbREAL, 1000},     {"2.5e-1", dbREAL, 0.25},  {".5E2", dbREAL, 50},
        {"3.e1", dbREAL, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Compiled t = compile(c.text);
        ASSERT_EQ(t.status, c.type) << take_messages();
        ASSERT_EQ(t.tree->kind, exIMMEDIATE);
        if (c.type == dbINTEGER) EXPECT_EQ(t.tree->value.i, static_cast<long>(c.value));
        else EXPECT_DOUBLE_EQ(t.tree->value.d, c.value);
    }
    // An integer too long for a long is held at the largest one.
    Compiled huge = compile("99999999999999999999999999");
    ASSERT_EQ(huge.status, dbINTEGER);
    EXPECT_EQ(huge.tree->value.i, 9223372036854775807L);
}

TEST_F(Scanner, TokensThatLookAlike) {
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        // An exponent needs digits: 1e is the integer 1 and the name e.
        {"1e", "failed: eval : syntax error\n\t near 'e' in '1e'\n"},
        // "." between operands is concatenation; inside a name it is part of it.
        {"nass . ndef", "nass type-conversion ndef type-conversion ."},
        {"nass.ndef", "failed: eval : field 'nass.ndef' not found in database \n\t near 'nass.ndef'\n"},
        {"1 . 2", "1 type-conversion 2 type-conversion ."},
        {"nass<<1", "nass 1 <<"},
        {"nass<=1", "nass 1 LE"},
        {"nass>>1", "nass 1 >>"},
        {"nass>=1", "nass 1 GE"},
        {"nass!=1", "nass 1 NE"},
        {"nass||1", "nass 1 OR"},
        {"[|'x']", "\"x\" Pipe"},
        {"NULLX", "failed: eval : field 'NULLX' not found in database \n\t near 'NULLX'\n"},
        {"\tnass  +\t1 ", "nass 1 +"},
    };
    for (const auto &c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

TEST_F(Scanner, TimeConstants) {
    struct Case {
        const char *text;
        const char *inner;  // what the host's str2epoch reads
    };
    const Case cases[] = {
        {"_2001-01-01 12:00:00_", "2001-01-01 12:00:00"},
        {"_2001-01-01_", "2001-01-01"},
        {"_1/2/2001 (002) 10:00_", "1/2/2001 (002) 10:00"},
        {"__", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        elog_clear_register(0);
        double want = str2epoch(c.inner);
        std::string expected_messages = take_messages();
        Compiled t = compile(c.text);
        ASSERT_EQ(t.status, dbTIME) << take_messages();
        ASSERT_EQ(t.tree->kind, exIMMEDIATE);
        EXPECT_EQ(t.tree->value.d, want);
        EXPECT_EQ(take_messages(), expected_messages);
    }
    Compiled noon = compile("_2001-01-01 12:00:00_");
    EXPECT_EQ(noon.tree->value.d, 978350400.0);
    // A comma may not stand between the underscores.
    EXPECT_EQ(tree_of("_2001,1_"), "failed: eval : syntax error\n\t near '_' in '_'\n");
    EXPECT_EQ(tree_of("time > _2001"), "failed: eval : syntax error\n\t near '_' in 'time > _'\n");
}

TEST_F(Scanner, QuotedTexts) {
    struct Case {
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {"'abc'", "abc"},
        {"\"abc\"", "abc"},
        {"\"it's\"", "it's"},
        {"'say \"hi\"'", "say \"hi\""},
        {"'back\\slash'", "back\\slash"},   // no escapes
        {"'unterminated", "unterminated"},   // the end of the text ends it
        {"'two\nlines'", "two\nlines"},      // a newline inside does not end the expression
        {"'cut\xff", "cut"},                 // byte 255 ends it
        {"''", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Compiled t = compile(c.text);
        ASSERT_EQ(t.status, dbSTRING) << take_messages();
        ASSERT_EQ(t.tree->kind, exIMMEDIATE);
        EXPECT_EQ(t.tree->value.s, c.value);
    }
    EXPECT_EQ(tree_of("'a\nb' . auth"), "\"a\nb\" auth .");
}

TEST_F(Scanner, Patterns) {
    for (const char *text : {"sta =~ /AB.*/", "sta =~/AB/", "sta !~ /a\\/b/", "sta =~ /",
                             "sta =~ /a|b/", "sta =~ /two\nlines/"}) {
        SCOPED_TRACE(text);
        Compiled t = compile(text, "arrival");
        ASSERT_EQ(t.status, dbBOOLEAN) << take_messages();
        ASSERT_EQ(t.tree->right->type, exREGEXP);
        EXPECT_NE(t.tree->right->value.regexp, nullptr);
    }
    // The pattern is compiled as written, the backslash kept.
    Compiled slash = compile("sta =~ /a\\/b/", "arrival");
    regex_t *re = slash.tree->right->value.regexp;
    EXPECT_EQ(regexec(re, "a/b", 0, nullptr, 0), 0);
    EXPECT_NE(regexec(re, "ab", 0, nullptr, 0), 0);
    // Case matters; the syntax is extended.
    Compiled ext = compile("sta =~ /(AB)+/", "arrival");
    EXPECT_EQ(regexec(ext.tree->right->value.regexp, "ABAB", 0, nullptr, 0), 0);
    EXPECT_NE(regexec(ext.tree->right->value.regexp, "abab", 0, nullptr, 0), 0);
    // After a pattern, / divides again.
    EXPECT_EQ(tree_of("(sta =~ /A/) / 2", "arrival"), "sta /RE/ LIKE 2 /");
}

TEST_F(Scanner, NewlineAndCommentsEndTheExpression) {
    const struct {
        const char *text;
        const char *tree;
    } cases[] = {
        {"nass > 1\nnonsense ((", "nass 1 GT"},
        {"nass > 1 # note\nmore text", "nass 1 GT"},
        {"nass > 1# note\n", "nass 1 GT"},
        {"nass > 1\t\t#\n", "nass 1 GT"},
        {"nass # ? :\n> 1", "nass"},
        // Without its newline a # is a token of its own.
        {"nass > 1 # note", "failed: eval : syntax error\n\t near '#' in 'nass > 1 #'\n"},
        {"\nnass", "failed: eval : syntax error\n\t near '\n'\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

TEST_F(Scanner, IncludedFiles) {
    lgtest::write_file(dir.file("open_sum"), "nass +");
    lgtest::write_file(dir.file("line"), "ndef\nignored");
    lgtest::write_file(dir.file("nested"), '@' + dir.file("open_sum") + " 2 *");
    lgtest::write_file(dir.file("big"), std::string(20000, ' ') + "orid");
    lgtest::write_file(dir.file("comment"), "nass # to the end\n");
    const struct {
        std::string text;
        const char *tree;
    } cases[] = {
        {'@' + dir.file("open_sum") + " 1", "nass 1 +"},
        // The file's first newline ends the whole expression.
        {'@' + dir.file("line") + " + 1", "ndef"},
        {"1 + @" + dir.file("nested") + " 3", "1 nass + 2 3 * +"},
        {'@' + dir.file("big") + " - 1", "orid 1 -"},
        {'@' + dir.file("comment") + " + 1", "nass"},
    };
    for (const auto &c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

}  // namespace
