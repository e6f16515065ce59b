// The texts of the schema language: brace blocks and their re-indentation,
// quoted strings across lines, unterminated texts and the length limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema_fixture.h"

using namespace schematest;

namespace {

// The Detail text a block or quoted string gives.
std::string detail_of(const std::string &text) {
    // The text is set into a minimal schema, so the braces or quotes must come with the argument.
    // The result is copied into a std::string before the compiled schema goes out of scope.
    Compiled c = compile("Schema s Detail " + text + " ;");
    EXPECT_EQ(c.status, 0) << text << ": " << c.log;
    return c.schema->detail;
}

TEST(SchemaText, BraceBlocksAreReindented) {
    struct Case {
        const char *what;
        std::string block;
        std::string value;
    };
    // The first text fixes the indentation, even when it follows the brace on the same line: two
    // blanks before "first" leave one of the three before "second". A tab inside a line becomes
    // eight blanks whatever its column. With an indentation of 4, a leading tab leaves 8 - 4 = 4
    // blanks. After an indentation of one tab and four blanks, though, two tabs leave nothing, not
    // the 16 - 12 = 4 blanks that plain subtraction would give.
    const std::vector<Case> cases = {
        {"eight blanks removed", "{\n        line one\n        line two\n        }", "line one\nline two\n"},
        {"deeper lines keep the rest", "{\n    a\n      b\n    }", "a\n  b\n"},
        {"nested braces kept", "{ x {y} z }", "x {y} z "},
        {"nested braces over lines", "{\n  outer {\n    inner\n  }\n}", "outer {\n  inner\n}\n"},
        {"tabs as indentation", "{\n\tx\n\ty\n\t}", "x\ny\n"},
        {"a tab worth more than the indentation", "{\n    x\n\ty\n}", "x\n    y\n"},
        {"each tab counts as min(indentation, 8)", "{\n\t    x\n\t\ty\n}", "x\ny\n"},
        {"tab inside a line", "{a\tb}", "a        b"},
        {"tab after the indentation ended", "{\n  a\n b\tc\n}", "a\nb        c\n"},
        {"indentation of the first line", "{  first\n   second\n}", "first\n second\n"},
        {"shallower line keeps its text", "{\n  a\nb\n  c}", "a\nb\nc"},
        {"empty", "{}", ""},
        {"blank", "{ }", ""},
        {"only a newline", "{\n}", ""},
        {"quoted string kept as written", "\"  two\n  lines \"", "  two\n  lines "},
    };
    for (const Case &k : cases) EXPECT_EQ(detail_of(k.block), k.value) << k.what;
}

TEST(SchemaText, LinesInsideTextsAreCounted) {
    struct Case {
        std::string text;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"Schema s Detail {\n a\n b\n} Foo ;",
         "db : syntax error at 'Foo' while compiling schema 's' near line #4 of t\n"},
        {"Schema s Description ( \"a\nb\" ) Foo ;",
         "db : syntax error at 'Foo' while compiling schema 's' near line #2 of t\n"},
        {"Schema s Detail {\n\n} ;\n\n# c\nAttribute x ;",
         "db : syntax error at ';' while compiling attribute 'x' near line #6 of t\n"},
    };
    for (const Case &k : cases) EXPECT_EQ(compile(k.text).log, k.log) << k.text;
}

TEST(SchemaText, UnterminatedTextsEndAtTheEndOfInput) {
    struct Case {
        std::string text;
        std::string detail;
        std::string log;
    };
    // The empty token in the message stands for the end of input. In the second case {x} closes
    // the inner pair alone, so the outer block is still open. Its text starts right at the brace,
    // which makes the indentation zero and keeps the two blanks before "def".
    const std::vector<Case> cases = {
        {"Schema s Detail \"abc\ndef", "abc\ndef",
         "db : syntax error at '' while compiling schema 's' near line #2 of t\n"},
        {"Schema s Detail {abc {x}\n  def", "abc {x}\n  def",
         "db : syntax error at '' while compiling schema 's' near line #2 of t\n"},
    };
    for (const Case &k : cases) {
        Compiled c = compile(k.text);
        EXPECT_NE(c.status, 0) << k.text;
        EXPECT_EQ(c.log, k.log) << k.text;
        // Although compilation fails, the text gathered so far must already be stored in the
        // schema.
        EXPECT_EQ(std::string(c.schema->detail), k.detail) << k.text;
    }
}

TEST(SchemaText, LongTextsKeep8184CharactersAndTheRestIsDropped) {
    // The two characters of the string are the opening and the closing delimiter, so both kinds of
    // text run through the same checks.
    for (const char *open_close : {"\"\"", "{}"}) {
        std::string body(9000, 'x');
        body[8183] = 'L';  // the last character kept
        std::string text = std::string("Schema s Detail ") + open_close[0] + body + open_close[1] +
                           " ;\nAttribute after Integer ( 4 ) ;\n";
        Compiled c = compile(text);
        ASSERT_EQ(c.status, 0) << open_close << ": " << c.log;
        std::string detail = c.schema->detail;
        EXPECT_EQ(detail.size(), 8184u) << open_close;
        EXPECT_EQ(detail.back(), 'L') << open_close;
        // Finding this attribute shows that the 816 surplus characters were read up to the closing
        // delimiter and not taken as further schema statements.
        EXPECT_NE(attribute(c.schema.get(), "after"), nullptr) << open_close;
    }
}

TEST(SchemaText, IndentationRemovedBeforeTheLimitIsCounted) {
    // 8184 characters kept after the blanks of each line are removed.
    std::string body = "{\n";
    // A line has 18 characters, of which 10 remain, so 10000 are left to fill the limit. Were the
    // blanks counted too, the text would stop after about 454 lines, near 4540 characters.
    for (int i = 0; i < 1000; i++) body += "        123456789\n";
    body += "}";
    std::string detail = detail_of(body);
    EXPECT_EQ(detail.size(), 8184u);
    EXPECT_EQ(detail.substr(0, 20), "123456789\n123456789\n");
}

}  // namespace
