// Syntax errors, their messages (token, statement under way, line, file),
// recovery at the next ";" and the failures reported by construction.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "schema_fixture.h"

using namespace schematest;

namespace {

// Feeds small schema texts to the compiler and checks the status, the registered log and the
// records left in the schema. Each text goes through compile(), which builds a fresh schema under
// the defaults "db" and "t", the names that open and close the expected messages. The logs are
// mostly compared whole, so an extra message, a missing one or a changed order fails a test as
// surely as wrong wording. The name of the last statement and the parser's stack limit both
// outlive a compilation, so tests that go round compile() or set the limit have to reset them by
// hand.
struct ErrorCase {
    const char *what;
    std::string text;
    std::string log;
};

TEST(SchemaErrors, MessagesNameTokenStatementLineAndFile) {
    const std::vector<ErrorCase> cases = {
        {"attribute without clauses", "Attribute x ;",
         "db : syntax error at ';' while compiling attribute 'x' near line #1 of t\n"},
        {"relation without clauses", "Relation r ;",
         "db : syntax error at ';' while compiling relation 'r' near line #1 of t\n"},
        {"unknown schema clause", "Schema s Foo ;",
         "db : syntax error at 'Foo' while compiling schema 's' near line #1 of t\n"},
        {"empty text", "", "db : syntax error at '' near line #1 of t\n"},
        {"comment only", "# nothing\n", "db : syntax error at '' near line #2 of t\n"},
        {"missing name, no statement yet", "Attribute ( ;", "db : syntax error at '(' near line #1 of t\n"},
        {"end of text inside a statement", "Attribute a Real ( 8 )\n",
         "db : syntax error at '' while compiling attribute 'a' near line #2 of t\n"},
        {"number is not a name", "Attribute 12 Real ( 8 ) ;", "db : syntax error at '12' near line #1 of t\n"},
        {"bare keyword is not a name", "Attribute Real Real ( 8 ) ;",
         "db : syntax error at 'Real' near line #1 of t\n"},
        {"size must be a number", "Attribute a Real ( x ) ;",
         "db : syntax error at 'x' while compiling attribute 'a' near line #1 of t\n"},
        {"empty list", "Attribute a Integer ( 4 ) ;\nRelation r Fields ( ) ;",
         "db : syntax error at ')' while compiling relation 'r' near line #2 of t\n"},
        {"carriage return is a token", "Attribute a Real ( 8 ) ;\r\nAttribute b Real ( 8 ) ;\n",
         "db : syntax error at '' while compiling attribute 'a' near line #1 of t\n"},
        {"Include without a file name", "Include\nAttribute a Real ( 8 ) ;",
         "db : syntax error at 'Include' near line #1 of t\n"},
        {"token cut to 25 characters", "Attribute a \"abcdefghijklmnopqrstuvwxyz0123\" ;",
         "db : syntax error at '\"abcdefghijklmnopqrstuvwx' while compiling attribute 'a' near line #1 of t\n"},
        {"token cut at a control character", "Attribute a {line1\nline2} ;",
         "db : syntax error at '{line1' while compiling attribute 'a' near line #2 of t\n"},
        {"separator with three texts", "Relation r Fields ( a ) Separator ( \"a\" \"b\" \"c\" ) ;",
         "db : syntax error at '\"c\"' while compiling relation 'r' near line #1 of t\n"},
        {"attribute clause in a relation", "Relation r Units ( \"x\" ) ;",
         "db : syntax error at 'Units' while compiling relation 'r' near line #1 of t\n"},
        {"whole token before any statement", "\"a long quoted token, longer than twenty-five\" ;",
         "db : syntax error at '\"a long quoted token, longer than twenty-five\"' near line #1 of t\n"},
        {"schema name in the message", "Schema Mine Timedate ;",
         "db : syntax error at ';' while compiling schema 'Mine' near line #1 of t\n"},
    };
    for (const ErrorCase &k : cases) {
        Compiled c = compile(k.text);
        EXPECT_NE(c.status, 0) << k.what;
        EXPECT_EQ(c.log, k.log) << k.what;
    }
}

TEST(SchemaErrors, RecoveryAtSemicolonReportsEveryErrorInOnePass) {
    Compiled c = compile(
        "Attribute a ;\n"
        "Attribute b Real ( 8 ) ;\n"
        "Relation r Fields ( a ) ;\n"
        "Attribute c Foo ;\n"
        "Relation s Fields ( b ) ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log,
              "db : syntax error at ';' while compiling attribute 'a' near line #1 of t\n"
              "Attribute a in relation r not found\n"
              "db : bad relation at ';' while compiling relation 'r' near line #3 of t\n"
              "db : syntax error at 'Foo' while compiling attribute 'c' near line #4 of t\n");
    Schema *s = c.schema.get();
    EXPECT_EQ(attribute(s, "a"), nullptr);
    EXPECT_NE(attribute(s, "b"), nullptr);
    EXPECT_EQ(attribute(s, "c"), nullptr);
    ASSERT_NE(relation(s, "r"), nullptr) << "a relation with a bad field is still added";
    // Stops the test here on a null, since the next check reads through the pointer.
    ASSERT_NE(relation(s, "s"), nullptr);
    // The 8 bytes of b and 1 byte for the record separator make 9.
    EXPECT_EQ(relation(s, "s")->size, 9);
}

TEST(SchemaErrors, AnErrorRightAfterARecoveredOneIsStillReported) {
    Compiled c = compile("Attribute a ;\nAttribute ;\nAttribute b Integer ( 4 ) ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log,
              "db : syntax error at ';' while compiling attribute 'a' near line #1 of t\n"
              "db : syntax error at ';' while compiling attribute 'a' near line #2 of t\n");
    EXPECT_NE(attribute(c.schema.get(), "b"), nullptr);
}

// The error in a2 comes after a complete type clause, so this also shows that a statement is added
// as a whole or not at all: what was read before Bogus leaves no attribute behind.
TEST(SchemaErrors, StatementsBeforeAnErrorStayAndStatementsAfterItCompile) {
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nAttribute a2 Integer ( 4 ) Bogus ;\nAttribute z Real ( 8 ) ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_NE(attribute(c.schema.get(), "a"), nullptr);
    EXPECT_EQ(attribute(c.schema.get(), "a2"), nullptr);
    EXPECT_NE(attribute(c.schema.get(), "z"), nullptr);
}

// The carriage return after the first ';' is itself a token that can't begin a statement. Recovery
// then runs to the next ';', which is the one that ends b, so b is swallowed with the error. The
// line of b ends in a plain newline, so c is read normally.
TEST(SchemaErrors, CarriageReturnSkipsTheNextStatement) {
    Compiled c = compile("Attribute a Real ( 8 ) ;\r\nAttribute b Real ( 8 ) ;\nAttribute c Real ( 8 ) ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_NE(attribute(c.schema.get(), "a"), nullptr);
    EXPECT_EQ(attribute(c.schema.get(), "b"), nullptr);
    EXPECT_NE(attribute(c.schema.get(), "c"), nullptr);
}

TEST(SchemaErrors, StatementUnderWayIsRememberedAcrossCompilations) {
    Compiled first = compile("Attribute kept Integer ( 4 ) ;");
    ASSERT_EQ(first.status, 0) << first.log;
    // A second schema shows that the remembered name is kept outside the schema. compile_into() is
    // used because compile() would forget the name first.
    SchemaPtr s = fresh_schema();
    EXPECT_NE(compile_into(s.get(), "( ;", "second"), 0);
    // Only the statement's name carries over from the first text. The line number starts again at
    // 1 and the file is the one given to this call.
    EXPECT_EQ(take_log(), "db : syntax error at '(' while compiling attribute 'kept' near line #1 of second\n");
}

TEST(SchemaErrors, StatementNameInMessagesIsCutTo199Characters) {
    // 250 characters is well past the cut, so the expected message holds exactly 199 of them and
    // the closing quote still follows.
    std::string name(250, 'n');
    Compiled c = compile("Relation " + name + " ;");
    EXPECT_EQ(c.log, "db : syntax error at ';' while compiling relation '" + std::string(199, 'n') +
                         "' near line #1 of t\n");
}

TEST(SchemaErrors, ConstructionFailuresAreReportedAtTheSemicolon) {
    // These texts are well formed, so the failure shows only when the ';' completes the statement
    // and the record is built; that is why the token is ';' in each message. The lines from the
    // construction come first and the parser's line with the position comes last. For the
    // conflicting attribute both differences, size and format, are listed before the conflict
    // itself, so the comparison doesn't stop at the first one.
    const std::vector<ErrorCase> cases = {
        {"conflicting attribute",
         "Attribute a Real ( 8 ) Format ( \"%8.2f\" ) ;\n"
         "Attribute a Real ( 9 ) Format ( \"%9.2f\" ) ;",
         "Attribute a sizes differ: 9 != 8\n"
         "Attribute a formats differ: '%9.2f' != '%8.2f'\n"
         "conflicting Attribute a in schema test\n"
         "db : bad attribute at ';' while compiling attribute 'a' near line #2 of t\n"},
        {"Like an unknown relation", "Relation r Like nosuch ;",
         "Can't find relation nosuch to make like relation r\n"
         "db : bad Like relation at ';' while compiling relation 'r' near line #1 of t\n"},
        {"unknown field", "Attribute a Integer ( 4 ) ;\nRelation r Fields ( a b ) ;",
         "Attribute b in relation r not found\n"
         "db : bad relation at ';' while compiling relation 'r' near line #2 of t\n"},
    };
    for (const ErrorCase &k : cases) {
        Compiled c = compile(k.text);
        EXPECT_NE(c.status, 0) << k.what;
        EXPECT_EQ(c.log, k.log) << k.what;
    }
}

// Unlike a relation with an unknown field, which stays in the schema, one whose Like source is
// missing is dropped, even when a Fields clause follows.
TEST(SchemaErrors, FailedLikeRelationIsNotAdded) {
    Compiled c = compile("Relation r Like nosuch Fields ( a ) ;");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(relation(c.schema.get(), "r"), nullptr);
    // The table's count is checked as well as the lookup by name, so an entry left behind under
    // another name would also show.
    EXPECT_EQ(maxtbl(c.schema->rels_tbl), 0);
}

TEST(SchemaErrors, ReadFailureEndsTheInputAndFails) {
    lgtest::TempDir dir;
    std::string writeonly = dir.file("w");
    // The file holds a valid statement, so the failure can come only from the way the descriptor
    // was opened. Reading a descriptor opened O_WRONLY fails whatever the file's permissions are,
    // so the case gives the same result for any user.
    lgtest::write_file(writeonly, "Attribute a Integer ( 4 ) ;\n");
    struct Case {
        const char *what;
        int fd;
        std::string log;
    };
    // Both descriptors are opened while this list is built, before the first compilation. A failed
    // read counts as the end of the input, so after the system's reason comes the same syntax
    // error at '' that an empty text gives.
    const std::vector<Case> cases = {
        {"a directory", open(dir.path().c_str(), O_RDONLY | O_DIRECTORY),
         "read failed in compile_schema\n\tIs a directory\n"
         "db : syntax error at '' near line #1 of input\n"},
        {"a descriptor open for writing", open(writeonly.c_str(), O_WRONLY),
         "read failed in compile_schema\n\tBad file descriptor\n"
         "db : syntax error at '' near line #1 of input\n"},
    };
    for (const Case &k : cases) {
        // Without this check a failed open would go unnoticed in the second case: reading
        // descriptor -1 also gives "Bad file descriptor", and the expected log would match for the
        // wrong reason.
        ASSERT_GE(k.fd, 0) << k.what;
        // compile_schema() is called directly here, so the steps that the helpers otherwise take
        // are done by hand: the statement is forgotten, or a name from an earlier test would
        // appear in the message, and the register is cleared before the call.
        lg_schema::compiler_forget_statement();
        SchemaPtr s = fresh_schema();
        elog_clear_register(0);
        char name[] = "input", db[] = "db";
        EXPECT_NE(compile_schema(s.get(), k.fd, nullptr, db, name), 0) << k.what;
        close(k.fd);
        EXPECT_EQ(take_log(), k.log) << k.what;
    }
}

// A stack overflow, unlike a syntax error, is not recovered from at the next ';'. Attribute a
// compiles within the limit of 3 and stays, relation r overflows at Fields, and attribute b is not
// reached although its text is correct.
TEST(SchemaErrors, StackLimitStopsTheParseWithItsMessage) {
    lg_schema::compiler_set_stack_limit(3);
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ;\nAttribute b Integer ( 4 ) ;");
    // The limit holds for later compilations too, so it is put back right after the call; left at
    // 3, it would stop the long lists of the next test.
    lg_schema::compiler_set_stack_limit(0);
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log, "db : yacc stack overflow at 'Fields' while compiling relation 'r' near line #2 of t\n");
    EXPECT_NE(attribute(c.schema.get(), "a"), nullptr);
    EXPECT_EQ(relation(c.schema.get(), "r"), nullptr);
    EXPECT_EQ(attribute(c.schema.get(), "b"), nullptr) << "the parse stops";
}

// One statement carries two lists of 3000 names each. A parser that kept each item of a list on
// its stack until the list ended would need thousands of entries here, so this guards the way
// lists are reduced.
TEST(SchemaErrors, LongListsNeverReachTheStackLimit) {
    std::string text;
    std::string fields;
    for (int i = 0; i < 3000; i++) {
        text += "Attribute f" + std::to_string(i) + " String ( 1 ) ;\n";
        fields += " f" + std::to_string(i);
    }
    text += "Relation wide Fields (" + fields + " ) Primary (" + fields + " ) ;\n";
    Compiled c = compile(text);
    // With thousands of statements a failure could register a very long log, so only its first 300
    // characters are printed.
    ASSERT_EQ(c.status, 0) << c.log.substr(0, 300);
    Relation *r = relation(c.schema.get(), "wide");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fields_count, 3000);
    // 3000 fields of 1 byte, 2999 separators between them and 1 record separator make 6000.
    EXPECT_EQ(r->size, 3000 * 2);
}

}  // namespace

namespace {

// Widths up to the bound compile; past it, however written, the attribute
// is refused with the width as written (a width of 2^31 or more once
// became 2147483647 without a word).
TEST(SchemaErrors, FieldWidthsAreBounded) {
    // The refused widths are the first one past the bound, the largest 32-bit signed value, the
    // one after it, and a number of twenty digits that doesn't fit in 64 bits. They are kept as
    // text because the message must repeat the digits as written, even where no integer type could
    // hold them.
    const struct {
        std::string width;
        bool allowed;
    } cases[] = {
        {"65536", true},
        {"65537", false},
        {"2147483647", false},
        {"2147483648", false},
        {"99999999999999999999", false},
    };
    for (const auto &c : cases) {
        // The relation uses w, so a refused width has a consequence in a second statement, and the
        // log may go on after the first message.
        Compiled k = compile("Attribute w String ( " + c.width + " ) ;\nRelation r Fields ( w ) ;");
        if (c.allowed) {
            EXPECT_EQ(k.status, 0) << c.width << ": " << k.log;
            ASSERT_NE(attribute(k.schema.get(), "w"), nullptr);
            EXPECT_EQ(attribute(k.schema.get(), "w")->size, 65536);
            continue;
        }
        EXPECT_NE(k.status, 0) << c.width;
        // rfind() with position 0 can match only at the start, so this is a test for a prefix: the
        // width's message must come first, and whatever relation r adds after it is not compared.
        EXPECT_EQ(k.log.rfind("db : field width " + c.width + " is more than the largest allowed, 65536 at '" +
                                  c.width + "' while compiling attribute 'w' near line #1 of t\n",
                              0),
                  0u)
            << c.width << ": " << k.log;
    }
}

}  // namespace

namespace {

// A table's file is named after its relation, so a name that holds "/"
// would put it in another directory, and "." or ".." could name one; a
// control character would reach terminals raw.  Such a name is refused at
// its statement's line and the statement is not added; the rest of the
// schema compiles.  The name is shown with its control characters escaped.
TEST(SchemaErrors, NamesThatCannotNameARelationOrAttribute) {
    const struct {
        const char *what;
        std::string statement;  // line 2, after the attribute a
        std::string message;
    } cases[] = {
        {"relation with a slash", "Relation \"x/../../OUTSIDE\" Fields ( a ) ;",
         "db : relation name holds a '/': its table's file is named after it and must stay in the database's "
         "directories at '\"x/../../OUTSIDE\"' while compiling relation 'x/../../OUTSIDE' near line #3 of t\n"},
        {"relation named .", "Relation . Fields ( a ) ;",
         "db : relation name is '.': its table's file is named after it and must stay in the database's "
         "directories at '.' while compiling relation '.' near line #3 of t\n"},
        {"relation named ..", "Relation .. Fields ( a ) ;",
         "db : relation name is '..': its table's file is named after it and must stay in the database's "
         "directories at '..' while compiling relation '..' near line #3 of t\n"},
        {"relation with an escape", "Relation \"r\x1b[2J\" Fields ( a ) ;",
         "db : relation name holds a control character: its table's file is named after it and must stay in "
         "the database's directories at '\"r' while compiling relation 'r\\x1b[2J' near line #3 of t\n"},
        {"relation with a newline", "Relation \"r\ns\" Fields ( a ) ;",
         "db : relation name holds a control character: its table's file is named after it and must stay in "
         "the database's directories at '\"r' while compiling relation 'r\\x0as' near line #4 of t\n"},
        {"Like relation with a slash", "Relation \"../r\" Like t ;",
         "db : relation name holds a '/': its table's file is named after it and must stay in the database's "
         "directories at '\"../r\"' while compiling relation '../r' near line #3 of t\n"},
        {"attribute with a slash", "Attribute \"b/c\" Integer ( 4 ) ;",
         "db : attribute name holds a '/' at '\"b/c\"' while compiling attribute 'b/c' near line #3 of t\n"},
        {"attribute with a tab", "Attribute \"b\tc\" Integer ( 4 ) ;",
         "db : attribute name holds a control character at '\"b' while compiling attribute 'b\\x09c' near line "
         "#3 of t\n"},
        {"attribute named ..", "Attribute .. Integer ( 4 ) ;",
         "db : attribute name is '..' at '..' while compiling attribute '..' near line #3 of t\n"},
    };
    for (const auto &c : cases) {
        Compiled k = compile("Attribute a Integer ( 4 ) ;\nRelation t Fields ( a ) ;\n" + c.statement +
                             "\nRelation after Fields ( a ) ;");
        EXPECT_NE(k.status, 0) << c.what;
        EXPECT_EQ(k.log, c.message) << c.what;
        Schema *s = k.schema.get();
        EXPECT_EQ(maxtbl(s->rels_tbl), 2) << c.what << ": only t and after are added";
        EXPECT_NE(relation(s, "after"), nullptr) << c.what;
        EXPECT_EQ(maxtbl(s->attrs_tbl), 1) << c.what << ": only a is added";
        // Attributes keep a list of the relations that use them. Most of the refused relations
        // name a as a field, so a link made before the refusal and left behind would show up here
        // as an entry between t and after.
        EXPECT_EQ(texts(attribute(s, "a")->relations), (std::vector<std::string>{"t", "after"})) << c.what;
    }
}

// Names that merely look odd stay names.
TEST(SchemaErrors, NamesWithDotsAndSignsAreNames) {
    // The refusal of "." and ".." applies to the whole name: "...r" begins with dots and "r.s"
    // holds one, and both pass. A space needs quotes, in the definition and again in the list of
    // fields.
    Compiled k = compile("Attribute a:b Integer ( 4 ) ;\nAttribute \"x y\" Integer ( 4 ) ;\n"
                         "Relation ...r Fields ( a:b ) ;\nRelation \"r.s\" Fields ( \"x y\" ) ;");
    EXPECT_EQ(k.status, 0) << k.log;
    EXPECT_NE(relation(k.schema.get(), "...r"), nullptr);
    EXPECT_NE(relation(k.schema.get(), "r.s"), nullptr);
}

}  // namespace

namespace {

// A relation's record is at most dbMAX_RECORD_SIZE bytes: fields, their
// separators and the record separator.  Past it the relation is refused and
// not added (33,000 fields of 65,536 bytes once made records of 2 GB, and
// every table of them took gigabytes before anything was read).
TEST(SchemaErrors, RecordSizesAreBounded) {
    // Fifteen fields of 65536 bytes make 983040. A last field of 65520 brings that to 1048560, and
    // 15 separators and the record separator add 16, which gives 1048576, exactly the bound. One
    // byte more is refused. With both separators empty, sixteen full fields make 16 * 65536 =
    // 1048576 and pass, so the bound applies to the finished record and not to a count of fields.
    const struct {
        long last;         // width of the 16th field after fifteen of 65,536
        const char *seps;  // the Separator clause, if any
        long size;
        bool allowed;
    } cases[] = {
        {65520, "", 1048576, true},
        {65521, "", 1048577, false},
        {65536, "", 1048592, false},
        // Without separators the same fields make a shorter record.
        {65536, "Separator ( \"\" \"\" )", 1048576, true},
    };
    for (const auto &c : cases) {
        std::string text = "Attribute last String ( " + std::to_string(c.last) + " ) ;\n";
        std::string fields;
        for (int i = 0; i < 15; i++) {
            text += "Attribute f" + std::to_string(i) + " String ( 65536 ) ;\n";
            fields += " f" + std::to_string(i);
        }
        // Relation after needs only last, which is itself within the width bound, so it compiles
        // whether or not wide is refused.
        text += "Relation wide Fields (" + fields + " last ) " + c.seps + " ;\nRelation after Fields ( last ) ;\n";
        Compiled k = compile(text);
        Schema *s = k.schema.get();
        if (c.allowed) {
            EXPECT_EQ(k.status, 0) << c.size << ": " << k.log;
            ASSERT_NE(relation(s, "wide"), nullptr) << c.size;
            EXPECT_EQ(relation(s, "wide")->size, c.size);
            continue;
        }
        EXPECT_NE(k.status, 0) << c.size;
        EXPECT_EQ(k.log, "relation wide: its record of " + std::to_string(c.size) +
                             " bytes is longer than the longest allowed, 1048576\n"
                             "db : bad relation at ';' while compiling relation 'wide' near line #17 of t\n");
        EXPECT_EQ(relation(s, "wide"), nullptr) << c.size;
        EXPECT_EQ(maxtbl(s->rels_tbl), 1) << c.size << ": only after";
        ASSERT_NE(relation(s, "after"), nullptr);
        EXPECT_EQ(relation(s, "after")->id, 0) << "the refused relation took no id";
        // The refused relation used last too, so its entry must be gone from the attribute's list,
        // or the list would refer to a relation the schema doesn't hold.
        EXPECT_EQ(texts(attribute(s, "last")->relations), std::vector<std::string>{"after"});
    }
}

}  // namespace

namespace {

// A format may ask for a width or precision up to the field's width, or
// 1023 when the field is narrower; past that the attribute is refused
// ("%999999999ld" once took 6.5 s for every value written).
TEST(SchemaErrors, FormatWidthsAreBounded) {
    // The limit is the larger of 1023 and the field's width: 1023 for a field of 8, 2000 for one
    // of 2000. Width and precision are checked separately, as "%8.1024f" shows. "%%" is literal
    // text and doesn't hide the conversion after it, and later conversions count too: in "x%8ld
    // y%5000ld" the second is the one refused. A width of 999999999 is still reported exactly,
    // while a longer number is given as 1000000000 or more.
    const struct {
        const char *type;
        std::string format;
        std::string refused;  // empty: allowed
    } cases[] = {
        {"Integer ( 8 )", "%8ld", ""},
        {"Integer ( 8 )", "%1023ld", ""},
        {"Real ( 8 )", "%8.1023f", ""},
        {"String ( 2000 )", "%-2000s", ""},
        {"Real ( 2000 )", "%2000.3f", ""},
        {"Integer ( 8 )", "%%%8ld%%", ""},
        {"Integer ( 8 )", "%999999999ld", "a width of 999999999, more than the 1023 allowed for a field of width 8"},
        {"Integer ( 8 )", "%1024ld", "a width of 1024, more than the 1023 allowed for a field of width 8"},
        {"Real ( 8 )", "%8.1024f", "a precision of 1024, more than the 1023 allowed for a field of width 8"},
        {"String ( 2000 )", "%2001s", "a width of 2001, more than the 2000 allowed for a field of width 2000"},
        {"Time ( 17 )", "%-099999999999999999999.5f",
         "a width of 1000000000 or more, more than the 1023 allowed for a field of width 17"},
        {"Integer ( 8 )", "x%8ld y%5000ld", "a width of 5000, more than the 1023 allowed for a field of width 8"},
    };
    for (const auto &c : cases) {
        Compiled k = compile("Attribute a " + std::string(c.type) + " Format ( \"" + c.format + "\" ) ;");
        if (c.refused.empty()) {
            EXPECT_EQ(k.status, 0) << c.format << ": " << k.log;
            EXPECT_NE(attribute(k.schema.get(), "a"), nullptr) << c.format;
            continue;
        }
        EXPECT_NE(k.status, 0) << c.format;
        // The message points at ';' and not at the format, since the limit depends on the field's
        // width as well and the two are compared when the statement is complete.
        EXPECT_EQ(k.log, "db : format '" + c.format + "' asks for " + c.refused +
                             " at ';' while compiling attribute 'a' near line #1 of t\n");
        EXPECT_EQ(attribute(k.schema.get(), "a"), nullptr) << c.format;
    }
}

}  // namespace
