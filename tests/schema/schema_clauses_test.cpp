// What each statement and clause of the schema language sets in the
// schema, its attributes and its relations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "schema_fixture.h"

using namespace schematest;

namespace {

// The second statement replaces the name set by the first, and within it the later Description
// replaces the earlier one. The empty log shows that neither replacement is reported as a
// conflict.
TEST(SchemaClauses, SchemaStatementSetsNameDescriptionDetailTimedate) {
    Compiled c = compile(
        "Schema First ;\n"
        "Schema Demo Description ( \"old\" ) Description ( \"the demo\" ) Detail { more } Timedate lddate ;\n"
        "Attribute lddate Time ( 17 ) ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_EQ(c.log, "");
    Schema *s = c.schema.get();
    EXPECT_STREQ(s->name, "Demo");
    EXPECT_STREQ(s->desc, "the demo");
    // The blank after the opening brace is dropped but the one before the closing brace is kept,
    // so { more } becomes "more " with a trailing blank.
    EXPECT_STREQ(s->detail, "more ");
    EXPECT_STREQ(s->timedate, "lddate");
}

TEST(SchemaClauses, SchemaStatementWithoutClausesIsValid) {
    Compiled c = compile("Schema bare ;");
    EXPECT_EQ(c.status, 0) << c.log;
    EXPECT_STREQ(c.schema->name, "bare");
    // EXPECT_EQ compares addresses here, so an omitted description must be the shared db_nullstr
    // itself; another empty string would fail.
    EXPECT_EQ(c.schema->desc, db_nullstr);
}

TEST(SchemaClauses, TypeKeywordsGiveTypeCodesAndSizes) {
    struct Case {
        const char *keyword;
        int type;
    };
    const std::vector<Case> cases = {
        {"Real", dbREAL},     {"String", dbSTRING},   {"Integer", dbINTEGER}, {"Time", dbTIME},
        {"YearDay", dbYEARDAY}, {"Bfloat", dbBFLOAT}, {"Bdouble", dbBDOUBLE}, {"Bshort", dbBSHORT},
        {"Bint", dbBINT},     {"Dbptr", dbDBPTR},
    };
    // Each keyword is compiled on its own, because a second definition of x with another type in
    // one schema is refused as a conflict.
    for (const Case &k : cases) {
        Compiled c = compile(std::string("Attribute x ") + k.keyword + " ( 12 ) ;");
        ASSERT_EQ(c.status, 0) << k.keyword << ": " << c.log;
        Attribute *a = attribute(c.schema.get(), "x");
        ASSERT_NE(a, nullptr) << k.keyword;
        EXPECT_EQ(a->type, k.type) << k.keyword;
        // The width comes from the parentheses whatever the type, so the same 12 is expected for
        // each keyword.
        EXPECT_EQ(a->size, 12) << k.keyword;
    }
}

TEST(SchemaClauses, AttributeClausesSetTheirMembersAndLaterOnesWin) {
    Compiled c = compile(
        "Attribute lat\n"
        "  Real ( 8 ) Real ( 9 )\n"
        "  Format ( \"%9.4f\" )\n"
        "  Null ( \"-999.0000\" )\n"
        "  Range ( \"lat >= -90.0 && lat <= 90.0\" )\n"
        "  Units ( \"Degrees\" )\n"
        "  Description ( \"first\" ) Description ( \"estimated latitude\" )\n"
        "  Detail { The latitude. }\n"
        "  ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    Attribute *a = attribute(c.schema.get(), "lat");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, dbREAL);
    // Real ( 9 ) comes after Real ( 8 ) in the same statement. Within one statement the later
    // clause wins, whereas two statements that disagree on a size are an error.
    EXPECT_EQ(a->size, 9);
    EXPECT_STREQ(a->fmt, "%9.4f");
    EXPECT_STREQ(a->null, "-999.0000");
    EXPECT_STREQ(a->range, "lat >= -90.0 && lat <= 90.0");
    EXPECT_STREQ(a->units, "Degrees");
    EXPECT_STREQ(a->desc, "estimated latitude");
    EXPECT_STREQ(a->detail, "The latitude. ");
    EXPECT_EQ(a->id, 0);
}

TEST(SchemaClauses, AttributeWithoutTypeKeepsDefaults) {
    Compiled c = compile("Attribute note Description ( \"no type\" ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Attribute *a = attribute(c.schema.get(), "note");
    ASSERT_NE(a, nullptr);
    // Unset members do not share one marker: type is -1, size is 0, null is a null pointer and fmt
    // is the shared db_nullstr. Code that tests for a missing value has to use the right one for
    // each member.
    EXPECT_EQ(a->type, -1);
    EXPECT_EQ(a->size, 0);
    EXPECT_EQ(a->null, nullptr);
    EXPECT_EQ(a->fmt, db_nullstr);
}

TEST(SchemaClauses, RelationClausesSetTheirMembers) {
    Compiled c = compile(
        "Attribute sta String ( 6 ) ;\n"
        "Attribute time Time ( 17 ) ;\n"
        "Attribute endtime Time ( 17 ) ;\n"
        "Attribute arid Integer ( 8 ) ;\n"
        "Relation arrival\n"
        "  Fields ( sta time endtime arid )\n"
        "  Primary ( sta time::endtime )\n"
        "  Alternate ( arid )\n"
        "  Foreign ( sta )\n"
        "  Defines arid\n"
        "  Transient\n"
        "  Description ( \"arrivals\" )\n"
        "  Detail { Picks. }\n"
        "  ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *r = relation(c.schema.get(), "arrival");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(texts(r->fieldlist), (std::vector<std::string>{"sta", "time", "endtime", "arid"}));
    // A range such as time::endtime stays one key, with its colons in the text, and is not split
    // into two entries.
    EXPECT_EQ(texts(r->primary_keys), (std::vector<std::string>{"sta", "time::endtime"}));
    EXPECT_EQ(texts(r->alternate_keys), (std::vector<std::string>{"arid"}));
    EXPECT_EQ(texts(r->foreign_keys), (std::vector<std::string>{"sta"}));
    EXPECT_STREQ(r->unique_name, "arid");
    EXPECT_EQ(r->transient, 1);
    EXPECT_STREQ(r->desc, "arrivals");
    EXPECT_STREQ(r->detail, "Picks. ");
    // No Separator clause was given, so these are the defaults: a blank between fields and a
    // newline after the record.
    EXPECT_EQ(r->fldsep, ' ');
    EXPECT_EQ(r->recsep, '\n');
}

// The comparisons are of pointers: an omitted key clause leaves the member pointing at
// db_empty_keys, not at a new empty list. Since relations share that list, adding a key to it
// through one of them would show in the others.
TEST(SchemaClauses, RelationWithoutKeysSharesTheEmptyList) {
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *r = relation(c.schema.get(), "r");
    EXPECT_EQ(r->primary_keys, db_empty_keys);
    EXPECT_EQ(r->alternate_keys, db_empty_keys);
    EXPECT_EQ(r->foreign_keys, db_empty_keys);
}

// A repeated clause replaces the whole list and does not append to it: Fields ( a ) Fields ( b a )
// leaves b, a, and Primary ( a ) Primary ( b ) leaves b alone.
TEST(SchemaClauses, RepeatedRelationClausesReplaceEarlierOnes) {
    Compiled c = compile(
        "Attribute a Integer ( 4 ) ;\nAttribute b Integer ( 4 ) ;\n"
        "Relation r Fields ( a ) Fields ( b a ) Primary ( a ) Primary ( b ) Defines a Defines b ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *r = relation(c.schema.get(), "r");
    EXPECT_EQ(texts(r->fieldlist), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(texts(r->primary_keys), (std::vector<std::string>{"b"}));
    EXPECT_STREQ(r->unique_name, "b");
}

TEST(SchemaClauses, SeparatorClauses) {
    struct Case {
        const char *clause;
        char fldsep, recsep;
    };
    // An empty string gives the character 0, meaning no separator, and a longer string gives its
    // first character. With one string the record separator keeps its default newline, so turning
    // that off takes an explicit second empty string.
    const std::vector<Case> cases = {
        {"Separator ( \"|\" \"%\" )", '|', '%'},
        {"Separator ( \"\" \"\" )", 0, 0},
        {"Separator ( \",\" )", ',', '\n'},
        {"Separator ( \"\" )", 0, '\n'},
        {"Separator ( \"ab\" \"cd\" )", 'a', 'c'},
    };
    for (const Case &k : cases) {
        Compiled c = compile(std::string("Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ") + k.clause + " ;");
        ASSERT_EQ(c.status, 0) << k.clause << ": " << c.log;
        Relation *r = relation(c.schema.get(), "r");
        EXPECT_EQ(r->fldsep, k.fldsep) << k.clause;
        EXPECT_EQ(r->recsep, k.recsep) << k.clause;
    }
}

// Quotes turn a keyword into a plain name. Unquoted words are matched whole, so Realtime is not
// read as Real followed by time, and 12ab is a name although it starts with digits.
TEST(SchemaClauses, QuotedKeywordIsANameAndLongerWordsAreNames) {
    Compiled c = compile(
        "Attribute \"Real\" Real ( 8 ) ;\n"
        "Attribute Realtime Real ( 8 ) ;\n"
        "Attribute Includes Integer ( 4 ) ;\n"
        "Attribute 12ab Integer ( 4 ) ;\n"
        "Attribute a.b:c$d%e_f Integer ( 4 ) ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    for (const char *name : {"Real", "Realtime", "Includes", "12ab", "a.b:c$d%e_f"})
        EXPECT_NE(attribute(c.schema.get(), name), nullptr) << name;
}

// A bare word, a quoted string and braced text are interchangeable where a name or a text is
// wanted. The attribute is defined as {braced} and then found again as "braced" in Fields, so the
// forms yield equal text.
TEST(SchemaClauses, AnyTextFormMayStandForANameOrText) {
    Compiled c = compile(
        "Attribute {braced} Integer ( 4 ) Format ( plainname ) Null ( {-1} ) ;\n"
        "Relation \"quoted rel\" Fields ( \"braced\" ) Defines {braced} ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    Attribute *a = attribute(c.schema.get(), "braced");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->fmt, "plainname");
    EXPECT_STREQ(a->null, "-1");
    ASSERT_NE(relation(c.schema.get(), "quoted rel"), nullptr);
}

TEST(SchemaClauses, CommentsAreSkippedButHashInsideTextIsKept) {
    // The last comment ends with the input and has no newline after it, so the scanner must also
    // accept the end of the text as the end of a comment.
    Compiled c = compile(
        "# a comment line\n"
        "   \t# an indented comment\n"
        "Attribute a Integer ( 4 ) # after tokens\n"
        "  Description ( \"has # inside\" ) Detail { and # here } ;# at the end");
    ASSERT_EQ(c.status, 0) << c.log;
    Attribute *a = attribute(c.schema.get(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->desc, "has # inside");
    EXPECT_STREQ(a->detail, "and # here ");
}

// Leading zeros make no difference: 007 is stored as the number 7, not as its text.
TEST(SchemaClauses, NumberIsKeptAsAnInt) {
    // (Widths too large for an int are refused: see FieldWidthsAreBounded.)
    Compiled c = compile("Attribute a String ( 007 ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_EQ(attribute(c.schema.get(), "a")->size, 7);
}

TEST(SchemaClauses, CompilesFromAFileDescriptor) {
    lgtest::TempDir dir;
    std::string path = dir.file("text");
    std::string text = "Attribute a Integer ( 4 ) ;\n";
    // Longer than one read of the scanner, so that refills are exercised.
    for (int i = 0; i < 2000; i++) text += "Attribute a" + std::to_string(i) + " Integer ( 4 ) ;\n";
    text += "Relation r Fields ( a a1999 ) ;\n";
    lgtest::write_file(path, text);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    SchemaPtr s = fresh_schema();
    elog_clear_register(0);
    char name[] = "from-fd", db[] = "db";
    // The input comes from the descriptor, with a null pointer passed in place of the text. The
    // streamed take_log() is evaluated only if the expectation fails.
    EXPECT_EQ(compile_schema(s.get(), fd, nullptr, db, name), 0) << take_log();
    close(fd);
    // The attributes are a itself and a0 to a1999, hence 2001. A name cut or lost where one read
    // ends and the next begins would change this count or make the compilation fail.
    EXPECT_EQ(s->attrs_count, 2001);
    Relation *r = relation(s.get(), "r");
    ASSERT_NE(r, nullptr);
    // Two fields of width 4, one field separator and one record separator: 4 + 1 + 4 + 1 = 10.
    EXPECT_EQ(r->size, 10);
}

TEST(SchemaClauses, AlltablesListsTheRelationsAfterCompilation) {
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nRelation r1 Fields ( a ) ;\nRelation r2 Fields ( a ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_EQ(texts(c.schema->alltables), (std::vector<std::string>{"r1", "r2"}));
    // Different addresses show that alltables does not borrow the strings of relnames_tbl, so an
    // entry can be removed from alltables and freed without leaving the other list dangling.
    EXPECT_NE(gettbl(c.schema->alltables, 0), gettbl(c.schema->relnames_tbl, 0)) << "own copies";
}

}  // namespace
