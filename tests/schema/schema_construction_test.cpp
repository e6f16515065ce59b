// Adding attributes and relations: redefinitions, field placement and record
// sizes, views and their constituents, table fields, Like, Defines, key
// order warnings and generated names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "schema_fixture.h"

using namespace schematest;

namespace {

// Captures what is reported at once (on standard error) while compiling.
struct CompiledWithStderr {
    Compiled c;
    std::string err;
};

// The capture has to start before compile runs and be read after it returns, since messages
// written outside that span would be missed. The err member is therefore filled in a second step.
CompiledWithStderr compile_capturing(const std::string &text) {
    testing::internal::CaptureStderr();
    CompiledWithStderr r{compile(text), ""};
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

TEST(SchemaAttributes, IdenticalRedefinitionIsOneAttributeUsingTwoIds) {
    Compiled c = compile(
        "Attribute a Real ( 8 ) Format ( \"%8.2f\" ) Null ( \"-1\" ) ;\n"
        "Attribute a Real ( 8 ) Format ( \"%8.2f\" ) Null ( \"-1\" ) ;\n"
        "Attribute b Integer ( 4 ) ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_EQ(c.log, "");
    Schema *s = c.schema.get();
    // attrs_count moves on for each accepted statement, repeats included, so it is 3 while
    // attrs_tbl holds two names. It is the next number to give out rather than the number of
    // distinct attributes, which is why b gets 2.
    EXPECT_EQ(s->attrs_count, 3);
    EXPECT_EQ(texts(s->attrs_tbl), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(attribute(s, "a")->id, 0);
    EXPECT_EQ(attribute(s, "b")->id, 2);
}

// Comparison does not stop at the first mismatch: each differing member gets its own line, with
// the new value before the old one. The second definition has no Null clause, and that too counts
// as a difference, printed as '(null)'.
TEST(SchemaAttributes, EveryDifferenceIsReportedAndTheFirstDefinitionStays) {
    Compiled c = compile(
        "Attribute a Real ( 8 ) Format ( \"%8.2f\" ) Null ( \"-1\" ) Range ( \"a > 0\" ) Units ( \"s\" ) ;\n"
        "Attribute a Integer ( 9 ) Format ( \"%9d\" ) Range ( \"a < 0\" ) Units ( \"m\" ) ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log,
              "Attribute a sizes differ: 9 != 8\n"
              "Attribute a data types differ: 2 != 3\n"
              "Attribute a nulls differ: '(null)' != '-1'\n"
              "Attribute a formats differ: '%9d' != '%8.2f'\n"
              "Attribute a range differs: 'a < 0' != 'a > 0'\n"
              "Attribute a units differ: 'm' != 's'\n"
              "conflicting Attribute a in schema test\n"
              "db : bad attribute at ';' while compiling attribute 'a' near line #2 of t\n");
    Attribute *a = attribute(c.schema.get(), "a");
    EXPECT_EQ(a->size, 8);
    EXPECT_EQ(a->type, dbREAL);
    EXPECT_STREQ(a->fmt, "%8.2f");
    // The refused definition used up a number as well, so the count is 2 although one attribute
    // remains.
    EXPECT_EQ(c.schema->attrs_count, 2);
}

// Unlike sizes or formats, differing texts do not make the redefinition fail. The new text is
// appended to the old one after a newline, and the difference goes to standard error at once,
// leaving the log empty.
TEST(SchemaAttributes, DifferingDocumentationIsMergedNotCounted) {
    CompiledWithStderr r = compile_capturing(
        "Attribute a Real ( 8 ) Description ( \"first\" ) Detail { one } ;\n"
        "Attribute a Real ( 8 ) Description ( \"second\" ) Detail { two } ;\n");
    ASSERT_EQ(r.c.status, 0) << r.c.log;
    EXPECT_EQ(r.c.log, "");
    Attribute *a = attribute(r.c.schema.get(), "a");
    EXPECT_STREQ(a->desc, "first\nsecond");
    EXPECT_STREQ(a->detail, "one \ntwo ");
    EXPECT_EQ(r.err,
              "test_schema: Attribute a descriptions differ:\n\n'second'\n   !=\n\n'first'\n"
              "test_schema: Attribute a details differ:\n\n'two '\n   !=\n\n'one '\n");
}

// One row of the layout table: disps holds the expected start of each field in order, and its
// length is also the expected number of fields.
struct LayoutCase {
    const char *what;
    std::string clauses;
    std::vector<long> disps;
    long size;
    char fldsep, recsep;
};

// A field starts after the widths before it plus one byte for each field separator; the last field
// is followed by the record separator instead. With the defaults, a is at 0, b at 6 + 1 = 7 and c
// at 7 + 8 + 1 = 16, and the record is 16 + 17 + 1 = 34 long. With the "|" separator and no record
// separator, two fields take 6 + 1 + 8 = 15.
TEST(SchemaRelations, FieldsArePlacedInOrderWithTheirSeparators) {
    const std::string attrs =
        "Attribute a String ( 6 ) ;\nAttribute b String ( 8 ) ;\nAttribute c String ( 17 ) ;\n";
    const std::vector<LayoutCase> cases = {
        {"default separators", "Fields ( a b c )", {0, 7, 16}, 34, ' ', '\n'},
        {"no separators", "Fields ( a b ) Separator ( \"\" \"\" )", {0, 6}, 14, 0, 0},
        {"field separator only", "Fields ( a b ) Separator ( \"|\" \"\" )", {0, 7}, 15, '|', 0},
        {"record separator only", "Fields ( a b ) Separator ( \"\" \"\n\" )", {0, 6}, 15, 0, '\n'},
        {"one field", "Fields ( c )", {0}, 18, ' ', '\n'},
        {"qualified names", "Fields ( x.a y.b )", {0, 7}, 16, ' ', '\n'},
    };
    for (const LayoutCase &k : cases) {
        Compiled c = compile(attrs + "Relation r " + k.clauses + " ;");
        ASSERT_EQ(c.status, 0) << k.what << ": " << c.log;
        Relation *r = relation(c.schema.get(), "r");
        ASSERT_NE(r, nullptr) << k.what;
        EXPECT_EQ(r->size, k.size) << k.what;
        EXPECT_EQ(r->fldsep, k.fldsep) << k.what;
        EXPECT_EQ(r->recsep, k.recsep) << k.what;
        // This must be a fatal check, because the loop below uses the length of disps to index the
        // fields of the relation.
        ASSERT_EQ(r->fields_count, static_cast<long>(k.disps.size())) << k.what;
        for (size_t i = 0; i < k.disps.size(); i++) {
            Field *f = field(r, static_cast<long>(i));
            EXPECT_EQ(f->disp, k.disps[i]) << k.what << " field " << i;
            EXPECT_EQ(f->id, static_cast<long>(i)) << k.what;
            EXPECT_EQ(f->relid, r->id) << k.what;
            EXPECT_EQ(f->tableref, 0) << k.what;
        }
    }
}

// Besides its two attribute fields, a base relation gets a third entry that stands for the whole
// relation. It comes after the attributes, so it is at index 2, starts at 0 and is marked by
// tableref.
TEST(SchemaRelations, BaseRelationGetsOneTableFieldForItself) {
    Compiled c = compile("Attribute a String ( 6 ) ;\nAttribute b String ( 8 ) ;\nRelation r Fields ( a b ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *r = relation(c.schema.get(), "r");
    EXPECT_EQ(r->direct, 1);
    EXPECT_EQ(r->view, 0);
    EXPECT_EQ(r->rels_count, 1);
    EXPECT_EQ(r->all_fields_count, 3);
    RelRef *self = static_cast<RelRef *>(gettbl(r->relref_tbl, 0));
    EXPECT_EQ(self->rel, r);
    EXPECT_EQ(self->reftype, DB_REFTYPE_SELF);
    EXPECT_EQ(self->disp, 0);
    Field *t = field(r, 2);
    EXPECT_EQ(t->tableref, 1);
    EXPECT_EQ(t->ref.rel, r);
    EXPECT_EQ(t->disp, 0);
    EXPECT_EQ(t->id, 2);
    // The entry is counted in all_fields_count but cannot be looked up by name, and fieldnames_tbl
    // leaves it out as well.
    EXPECT_EQ(getarr(r->fields_root, "r"), nullptr) << "its own table field has no name";
    EXPECT_EQ(getarr(r->fields_root, "a"), field(r, 0));
    EXPECT_EQ(texts(r->fieldnames_tbl), (std::vector<std::string>{"a", "b"}));
    Attribute *a = attribute(c.schema.get(), "a");
    EXPECT_EQ(texts(a->relations), (std::vector<std::string>{"r"}));
}

const char *kTwoTables =
    "Attribute x String ( 6 ) ;\nAttribute y String ( 8 ) ;\nAttribute z String ( 3 ) ;\n"
    "Relation a Fields ( x y z ) ;\n"
    "Relation b Fields ( y z ) ;\n";

// The checks are shared by a plain view, a view of a view and a Like of a view, which must all
// come out the same. A view's record is made of 32-byte slots, one for each constituent, so two of
// them give the size 64.
void expect_view_over_a_and_b(Schema *s, Relation *v) {
    Relation *a = relation(s, "a"), *b = relation(s, "b");
    EXPECT_EQ(v->view, 1);
    EXPECT_EQ(v->direct, 0);
    EXPECT_EQ(v->size, 64);
    EXPECT_EQ(v->fields_count, 5);
    EXPECT_EQ(v->rels_count, 2);
    EXPECT_EQ(v->all_fields_count, 7);
    EXPECT_EQ(texts(v->relnames_tbl), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(texts(v->fieldnames_tbl), (std::vector<std::string>{"x", "y", "z", "y", "z"}));
    // Fields taken from a constituent keep the number they have there, so the numbering starts
    // again at 0 for b. Their disp is where the constituent's slot starts, not a place within its
    // record, hence 32 for both fields of b.
    const long ids[] = {0, 1, 2, 0, 1};
    const long disps[] = {0, 0, 0, 32, 32};
    const long relids[] = {a->id, a->id, a->id, b->id, b->id};
    for (long i = 0; i < 5; i++) {
        Field *f = field(v, i);
        EXPECT_EQ(f->id, ids[i]) << i;
        EXPECT_EQ(f->disp, disps[i]) << i;
        EXPECT_EQ(f->relid, relids[i]) << i;
        EXPECT_EQ(f->tableref, 0) << i;
    }
    RelRef *ra = static_cast<RelRef *>(gettbl(v->relref_tbl, 0));
    RelRef *rb = static_cast<RelRef *>(gettbl(v->relref_tbl, 1));
    EXPECT_EQ(ra->rel, a);
    EXPECT_EQ(ra->id_offset, 0);
    EXPECT_EQ(ra->disp, 0);
    EXPECT_EQ(ra->reftype, DB_REFTYPE_VIEW);
    EXPECT_EQ(rb->rel, b);
    // Adding id_offset to a field's number in its constituent gives its index in the view: z is 1
    // in b, and 1 + 3 = 4 is its place among the five fields.
    EXPECT_EQ(rb->id_offset, 3);
    EXPECT_EQ(rb->disp, 32);
    // The table fields come after all the attribute fields, in the order of the constituents, so
    // they start at index 5.
    Field *ta = field(v, 5), *tb = field(v, 6);
    EXPECT_EQ(ta->tableref, 1);
    EXPECT_EQ(ta->ref.rel, a);
    EXPECT_EQ(ta->disp, 0);
    // A table field belongs to the view itself, while the attribute fields above carry the relid
    // of the constituent they came from.
    EXPECT_EQ(ta->relid, v->id);
    EXPECT_EQ(tb->ref.rel, b);
    EXPECT_EQ(tb->disp, 32);
    EXPECT_EQ(getarr(v->fields_root, "a"), ta);
    EXPECT_EQ(getarr(v->fields_root, "b"), tb);
    EXPECT_EQ(getarr(v->fields_root, "x"), nullptr) << "view fields are found through the constituents";
}

TEST(SchemaRelations, ViewOverTwoRelations) {
    Compiled c = compile(std::string(kTwoTables) + "Relation v Fields ( a b ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    expect_view_over_a_and_b(c.schema.get(), relation(c.schema.get(), "v"));
}

// The shared checks apply unchanged because w refers directly to a and b. The intermediate v
// leaves no table field behind, so its name is not found in fields_root.
TEST(SchemaRelations, ViewOfAViewIsFlattenedToBaseRelations) {
    Compiled c = compile(std::string(kTwoTables) + "Relation v Fields ( a b ) ;\nRelation w Fields ( v ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *w = relation(c.schema.get(), "w");
    expect_view_over_a_and_b(c.schema.get(), w);
    EXPECT_EQ(getarr(w->fields_root, "v"), nullptr);
}

TEST(SchemaRelations, ViewIgnoresDeclaredSeparatorsForItsRowSize) {
    Compiled c = compile(std::string(kTwoTables) + "Relation v Fields ( a b ) Separator ( \" \" \"\" ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    // The slots lie back to back at 0 and 32. The blank declared as field separator adds nothing
    // between them.
    EXPECT_EQ(relation(c.schema.get(), "v")->size, 64) << "two whole Dbptr slots";
}

// A relation that mixes an attribute with a constituent is both direct and a view. It refers to
// itself first, for the field it holds, and then to a.
TEST(SchemaRelations, OwnFieldsAndAConstituentShareOneRecord) {
    Compiled c = compile(std::string(kTwoTables) + "Relation m Fields ( z a ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *m = relation(c.schema.get(), "m");
    Relation *a = relation(c.schema.get(), "a");
    EXPECT_EQ(m->direct, 1);
    EXPECT_EQ(m->view, 1);
    // z at 0 (3 wide and a blank), a's slot rounded up from 4 to 8.
    EXPECT_EQ(field(m, 0)->disp, 0);
    for (long i = 1; i <= 3; i++) EXPECT_EQ(field(m, i)->disp, 8) << i;
    // The slot starts at 8 and its 32 bytes already count a trailing field separator, which the
    // last field does not have; the record separator is then added. That gives 8 + 32 - 1 + 1 =
    // 40.
    EXPECT_EQ(m->size, 8 + 32 - 1 + 1);
    EXPECT_EQ(m->rels_count, 2);
    RelRef *first = static_cast<RelRef *>(gettbl(m->relref_tbl, 0));
    RelRef *second = static_cast<RelRef *>(gettbl(m->relref_tbl, 1));
    EXPECT_EQ(first->rel, m);
    EXPECT_EQ(first->reftype, DB_REFTYPE_SELF);
    EXPECT_EQ(second->rel, a);
    EXPECT_EQ(second->disp, 8);
    // Index 0 is z and 1 to 3 are the fields of a, so the table fields follow at 4 for m itself
    // and at 5 for a.
    EXPECT_EQ(field(m, 4)->ref.rel, m);
    EXPECT_EQ(field(m, 5)->ref.rel, a);
    EXPECT_EQ(getarr(m->fields_root, "a"), field(m, 5));
}

TEST(SchemaRelations, ConstituentWithFieldsOfItsOwnGivesOnlyThoseFields) {
    // m holds z itself and copies of a's fields; a view over m takes z from
    // m and a's fields from a, each once.
    Compiled c = compile(std::string(kTwoTables) + "Relation m Fields ( z a ) ;\nRelation w Fields ( m ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Schema *s = c.schema.get();
    Relation *w = relation(s, "w"), *m = relation(s, "m"), *a = relation(s, "a");
    EXPECT_EQ(texts(w->relnames_tbl), (std::vector<std::string>{"m", "a"}));
    // The name z appears twice on purpose: the first is the one m holds itself, the second is the
    // z of a. The relid of each field tells them apart.
    EXPECT_EQ(texts(w->fieldnames_tbl), (std::vector<std::string>{"z", "x", "y", "z"}));
    ASSERT_EQ(w->fields_count, 4);
    EXPECT_EQ(field(w, 0)->relid, m->id);
    EXPECT_EQ(field(w, 0)->id, 0);
    EXPECT_EQ(field(w, 0)->disp, 0);
    for (long i = 1; i < 4; i++) {
        EXPECT_EQ(field(w, i)->relid, a->id) << i;
        EXPECT_EQ(field(w, i)->id, i - 1) << i;
        EXPECT_EQ(field(w, i)->disp, 32) << i;
    }
    EXPECT_EQ(w->size, 64);
}

// Each relation adds one field to the relation before it. If copied fields were passed on along
// with those of the nested relations, the totals would run 1, 2, 4, 8 and double at each level,
// which 40 levels would make unworkable. Counting each source once gives 41 relations, v0 to v40,
// and 41 fields.
TEST(SchemaRelations, NestedRelationsWithFieldsOfTheirOwnGrowLinearly) {
    std::string text = "Attribute f0 String ( 1 ) ;\nRelation v0 Fields ( f0 ) ;\n";
    for (int i = 1; i <= 40; i++)
        text += "Attribute f" + std::to_string(i) + " String ( 1 ) ;\nRelation v" + std::to_string(i) + " Fields ( v" +
                std::to_string(i - 1) + " f" + std::to_string(i) + " ) ;\n";
    Compiled c = compile(text);
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *v40 = relation(c.schema.get(), "v40");
    EXPECT_EQ(v40->rels_count, 41);
    EXPECT_EQ(v40->fields_count, 41) << "each f once";
}

TEST(SchemaRelations, RecordHoldsTheWholeOfItsLastSlot) {
    // With a field separator and no record separator the usual length would
    // end one byte inside the Dbptr of a, which has no separator after it.
    Compiled c = compile(std::string(kTwoTables) + "Relation m Fields ( z a ) Separator ( \" \" \"\" ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *m = relation(c.schema.get(), "m");
    EXPECT_EQ(field(m, 1)->disp, 8);
    // The usual sum would be 8 + 32 - 1 + 0 = 39. The size is raised to 40 so that the slot from 8
    // to 39 lies wholly inside the record.
    EXPECT_EQ(m->size, 40);
}

// Both faults are logged in one pass before the statement is reported as bad, and the relation is
// added all the same. The second a gets room of its own: a at 0, b at 7, a again at 16, and 16 + 6
// + 1 = 23 in total.
TEST(SchemaRelations, UnknownAndRepeatedFields) {
    Compiled c = compile(
        "Attribute a String ( 6 ) ;\nAttribute b String ( 8 ) ;\n"
        "Relation r Fields ( a nosuch b a ) ;");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log,
              "Attribute nosuch in relation r not found\n"
              "Field a used more than once in relation r\n"
              "db : bad relation at ';' while compiling relation 'r' near line #3 of t\n");
    Relation *r = relation(c.schema.get(), "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fields_count, 3) << "the unknown name takes no room";
    EXPECT_EQ(field(r, 1)->disp, 7);
    EXPECT_EQ(field(r, 2)->disp, 16);
    EXPECT_EQ(r->size, 23);
    // With a repeated name, the lookup gives the later field, index 2, and not the first.
    EXPECT_EQ(getarr(r->fields_root, "a"), field(r, 2));
}

// A duplicate relation is logged but does not make the compilation fail, unlike a conflicting
// attribute. Both relations stay in rels_tbl, and the name leads to the later one. Writing the
// second field as a.a places the same attribute twice without the message about a repeated field.
TEST(SchemaRelations, DuplicateRelationIsReportedAndReplacesTheName) {
    Compiled c = compile("Attribute a String ( 6 ) ;\nRelation r Fields ( a ) ;\nRelation r Fields ( a a.a ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_EQ(c.log, "Duplicate relation r in schema test\n");
    Relation *r = relation(c.schema.get(), "r");
    EXPECT_EQ(r->id, 1);
    EXPECT_EQ(r->fields_count, 2);
    EXPECT_EQ(maxtbl(c.schema->rels_tbl), 2);
}

// Defines is recorded in two places that must agree: base_table in the attribute, and an entry in
// links_arr that leads from the attribute name to the relation name. Other fields of the relation,
// such as lat, keep a null base_table.
TEST(SchemaRelations, DefinesSetsTheBaseTableAndTheLink) {
    Compiled c = compile(
        "Attribute orid Integer ( 8 ) ;\nAttribute lat Real ( 9 ) ;\n"
        "Relation origin Fields ( lat orid ) Defines orid ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Attribute *orid = attribute(c.schema.get(), "orid");
    EXPECT_STREQ(orid->base_table, "origin");
    EXPECT_STREQ(static_cast<char *>(getarr(c.schema->links_arr, "orid")), "origin");
    EXPECT_EQ(attribute(c.schema.get(), "lat")->base_table, nullptr);
}

TEST(SchemaRelations, DefinesMustNameAnAttributeField) {
    struct Case {
        const char *what;
        std::string text;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"not among the fields", "Relation r Fields ( x ) Defines y ;",
         "Defines field y is not a field in relation r\n"
         "db : bad relation at ';' while compiling relation 'r' near line #6 of t\n"},
        {"a constituent, not an attribute", "Relation r Fields ( a b ) Defines a ;",
         "Defines field a is not a field in relation r\n"
         "db : bad relation at ';' while compiling relation 'r' near line #6 of t\n"},
    };
    for (const Case &k : cases) {
        Compiled c = compile(std::string(kTwoTables) + k.text);
        EXPECT_NE(c.status, 0) << k.what;
        EXPECT_EQ(c.log, k.log) << k.what;
        EXPECT_NE(relation(c.schema.get(), "r"), nullptr) << k.what << ": still added";
        // The relation itself is added despite the error, but no link may be left for a Defines
        // that was refused.
        EXPECT_EQ(cntarr(c.schema->links_arr), 0) << k.what;
    }
}

// Like overrides the Fields, Primary and Defines clauses of the new relation, while its
// Description is kept. The original gives all three kinds of key, so none of the lists compared is
// the shared db_empty_keys, for which a check for separate lists could not hold.
TEST(SchemaRelations, LikeCopiesTheLayoutAndTheLists) {
    Compiled c = compile(
        "Attribute sta String ( 6 ) ;\nAttribute chan String ( 8 ) ;\n"
        "Relation sc Fields ( sta chan ) Primary ( sta chan ) Alternate ( chan ) Foreign ( sta )\n"
        "  Separator ( \"|\" \"\" ) Defines sta Description ( \"old\" ) ;\n"
        "Relation copy Like sc Fields ( chan ) Primary ( chan ) Defines chan Description ( \"new\" ) ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *sc = relation(c.schema.get(), "sc");
    Relation *copy = relation(c.schema.get(), "copy");
    ASSERT_NE(copy, nullptr);
    // Copies, not the other relation's own lists: either may be freed first.
    EXPECT_STREQ(copy->like, sc->name);
    // After the text comparison above, this one compares addresses, so the name must be a copy
    // too.
    EXPECT_NE(copy->like, sc->name);
    for (auto [mine, theirs] : {std::pair{copy->fieldlist, sc->fieldlist}, std::pair{copy->primary_keys, sc->primary_keys},
                                std::pair{copy->alternate_keys, sc->alternate_keys},
                                std::pair{copy->foreign_keys, sc->foreign_keys}}) {
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(texts(mine), texts(theirs));
        // Separate lists could still share their strings, so the first entries are compared by
        // address as well. That needs at least one entry.
        if (maxtbl(mine) > 0) {
            EXPECT_NE(gettbl(mine, 0), gettbl(theirs, 0));
        }
    }
    EXPECT_EQ(copy->fldsep, '|');
    EXPECT_EQ(copy->recsep, 0);
    EXPECT_EQ(copy->unique_name, nullptr) << "a Defines stays with its relation";
    EXPECT_STREQ(copy->desc, "new");
    EXPECT_EQ(copy->size, sc->size);
    // The copied "|" counts once between the fields and there is no record separator, so 6 + 1 + 8
    // = 15. The layout is worked out for the copy, whose fields carry its own relid.
    EXPECT_EQ(copy->size, 15);
    EXPECT_EQ(copy->fields_count, 2);
    EXPECT_EQ(field(copy, 1)->disp, 7);
    EXPECT_EQ(field(copy, 1)->relid, copy->id);
    // The copy has no Defines of its own, so sta must still lead to sc and not to the relation
    // made later.
    EXPECT_STREQ(attribute(c.schema.get(), "sta")->base_table, "sc");
}

// The flag is set if either relation has the clause. The third case matters most: copying the
// original's 0 over the new relation's own Transient would lose it.
TEST(SchemaRelations, LikeTakesTransientOnlyWhenTheOriginalHasIt) {
    struct Case {
        const char *original;
        const char *copy;
        long transient;
    };
    const std::vector<Case> cases = {
        {"", "", 0},
        {"Transient", "", 1},
        {"", "Transient", 1},
    };
    for (const Case &k : cases) {
        Compiled c = compile(std::string("Attribute a Integer ( 4 ) ;\nRelation o Fields ( a ) ") + k.original +
                             " ;\nRelation n Like o " + k.copy + " ;");
        ASSERT_EQ(c.status, 0) << c.log;
        EXPECT_EQ(relation(c.schema.get(), "n")->transient, k.transient) << k.original << "/" << k.copy;
    }
}

// The references are to a and b, as in v itself. Treating v as a constituent of v2 would give one
// reference instead of two.
TEST(SchemaRelations, LikeOfAViewIsAViewOfTheSameConstituents) {
    Compiled c = compile(std::string(kTwoTables) + "Relation v Fields ( a b ) ;\nRelation v2 Like v Transient ;");
    ASSERT_EQ(c.status, 0) << c.log;
    expect_view_over_a_and_b(c.schema.get(), relation(c.schema.get(), "v2"));
}

TEST(SchemaRelations, AnonymousRelationGetsAGeneratedName) {
    // The counter is global to the process and other tests may have moved it, so the expected
    // names are built from its value before compiling and not from fixed numbers.
    long n = Db_Count;
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nRelation Anonymous Fields ( a ) ;\nRelation Anonymous Fields ( a ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    std::string first = "View" + std::to_string(n), second = "View" + std::to_string(n + 1);
    EXPECT_NE(relation(c.schema.get(), first.c_str()), nullptr);
    EXPECT_NE(relation(c.schema.get(), second.c_str()), nullptr);
    EXPECT_EQ(relation(c.schema.get(), "Anonymous"), nullptr);
    EXPECT_EQ(texts(c.schema->relnames_tbl), (std::vector<std::string>{first, second}));
    // Each generated name takes the current value and moves the counter on by one: n and n + 1 are
    // used, so n + 2 comes next. The direct call below uses that value, and its result is freed by
    // the caller.
    EXPECT_EQ(Db_Count, n + 2);
    char *name = new_anonymous_name();
    EXPECT_EQ(std::string(name), "View" + std::to_string(n + 2));
    free(name);
}

// The warning is given for each plain key after a range, not once for each list: start::end a b
// yields one for a and one for b. A range in last place, as in the relation fine, gives none.
TEST(SchemaRelations, KeysAfterARangeKeyAreWarnedAbout) {
    CompiledWithStderr r = compile_capturing(
        "Attribute a Integer ( 4 ) ;\nAttribute b Integer ( 4 ) ;\n"
        "Attribute start Time ( 17 ) ;\nAttribute end Time ( 17 ) ;\n"
        "Relation r Fields ( a b start end ) Primary ( a start::end b ) Alternate ( start::end a b ) ;\n"
        "Relation fine Fields ( a b start end ) Primary ( a b start::end ) ;\n");
    EXPECT_EQ(r.c.status, 0) << r.c.log;
    EXPECT_EQ(r.c.log, "") << "a warning only";
    EXPECT_EQ(r.err,
              "test_schema: found key b following range in Primary key for relation r\n"
              "test_schema: found key a following range in Alternate key for relation r\n"
              "test_schema: found key b following range in Alternate key for relation r\n");
}

// The lowest empty slot is reused before the tables grow: with 0 to 2 taken the next is 3, after
// r1 is freed it is 1, and once that is filled it is 3 again.
TEST(SchemaRelations, FreedIdsAreTakenAgain) {
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nRelation r0 Fields ( a ) ;\nRelation r1 Fields ( a ) ;\n"
                         "Relation r2 Fields ( a ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Schema *s = c.schema.get();
    EXPECT_EQ(dbnext_free_relation_id(s), 3);
    // Free r1 as freeing a view does: its slots emptied, its name gone.
    Relation *r1 = relation(s, "r1");
    delarr(s->rels_root, "r1");
    // The slot is emptied and not deleted, because removing it would move r2 down to index 1 and
    // its place would no longer match its number. In alltables the position carries no such
    // meaning, so there the entry is really removed.
    settbl(s->rels_tbl, 1, nullptr);
    settbl(s->relnames_tbl, 1, db_nullstr);
    free(deltbl(s->alltables, 1));
    // The relation is freed last, when neither rels_root nor rels_tbl leads to it any more.
    dbfree_relation(r1);
    EXPECT_EQ(dbnext_free_relation_id(s), 1);
    ASSERT_EQ(compile_into(s, "Relation again Fields ( a ) Transient ;"), 0) << take_log();
    Relation *again = relation(s, "again");
    EXPECT_EQ(again->id, 1);
    EXPECT_EQ(texts(s->relnames_tbl), (std::vector<std::string>{"r0", "again", "r2"}));
    // The new name also appears between r0 and r2 in alltables, which shows that the list follows
    // the order of the relation slots and not the order in which names were added.
    EXPECT_EQ(texts(s->alltables), (std::vector<std::string>{"r0", "again", "r2"}));
    EXPECT_EQ(dbnext_free_relation_id(s), 3);
}

// Files in the directory named like the included file plus .ext add their names to alltables,
// though no relation of that name exists yet. A later compilation into the same schema must not
// lose them.
TEST(SchemaRelations, RelationsAddedLaterKeepTheExtensionNamesInAlltables) {
    lgtest::TempDir dir;
    std::string inc = dir.file("base");
    lgtest::write_file(inc, "Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ;\n");
    ASSERT_EQ(mkdir((inc + ".ext").c_str(), 0755), 0);
    lgtest::write_file(inc + ".ext/e1", "");
    lgtest::write_file(inc + ".ext/e2", "");
    Compiled c = compile("Include " + inc + "\n");
    ASSERT_EQ(c.status, 0) << c.log;
    ASSERT_EQ(compile_into(c.schema.get(), "Relation n Fields ( a ) ;\nRelation e1 Fields ( a ) ;"), 0) << take_log();
    // Once e1 is defined as a relation, it is listed once, with the relations. The name e2 still
    // has nothing but its file and stays at the end.
    EXPECT_EQ(texts(c.schema->alltables), (std::vector<std::string>{"r", "n", "e1", "e2"}));
}

TEST(SchemaRelations, AddedFlagIsCopiedFromTheSchema) {
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ;");
    ASSERT_EQ(c.status, 0) << c.log;
    Schema *s = c.schema.get();
    // The flag is set between two compilations into one schema, so what was made earlier keeps 0
    // and what the second one makes gets 1. The new relation gets it even though its field a is an
    // older attribute.
    s->added = 1;
    ASSERT_EQ(compile_into(s, "Attribute b Integer ( 4 ) ;\nRelation later Fields ( a b ) ;"), 0) << take_log();
    EXPECT_EQ(attribute(s, "a")->added, 0);
    EXPECT_EQ(relation(s, "r")->added, 0);
    EXPECT_EQ(attribute(s, "b")->added, 1);
    EXPECT_EQ(relation(s, "later")->added, 1);
}

}  // namespace
