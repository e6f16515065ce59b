// Key patterns compiled into jigs: the layout of keys (offsets, sizes,
// element types) and the messages of patterns that can't be keyed.
#include <cmath>

#include "keys_fixture.h"

namespace keystest {
namespace {

// Compiles key patterns into jigs with dbmake_jig and checks what comes back: the layout where a
// pattern can be keyed, the status and the message text where it can't. Two of the tests walk a
// table of cases, and each case builds a pattern list, compiles it against one table of the
// fixture's schema and then frees jig and list. A refused pattern still leaves a jig to free. The
// lists hold pointers to string literals, so they are freed with a null free function that leaves
// the texts alone.
struct Layout {
    std::vector<const char *> pattern;
    const char *table;
    long size;
    long range;
    std::vector<long> element_types;
    std::vector<long> element_disps;
};

TEST_F(KeysTest, PatternsLayKeysOutOnEightByteBoundaries) {
    // Texts are packed one after another and numbers are aligned. In the wfdisc case of three
    // patterns sta takes bytes 8 to 14, chan (8 wide and its terminator) 15 to 23, and the range
    // starts at 24 with three eight-byte slots for start, end and envelope, which makes 48. In
    // site the text ends at 15, so the range moves up to 16. A range counts as one element
    // although it fills 24 bytes.
    const Layout cases[] = {
        // 8 for the record number, 7 for a 6-wide text, rounded up.
        {{"sta"}, "arrival", 16, 0, {6}, {8}},
        {{"time::endtime"}, "wfdisc", 32, 1, {-999}, {8}},
        {{"sta", "time"}, "arrival", 24, 0, {6, 3}, {8, 16}},
        {{"sta", "chan", "time::endtime"}, "wfdisc", 48, 1, {6, 6, -999}, {8, 15, 24}},
        {{"n::m"}, "span", 32, 1, {-998}, {8}},
        {{"sta", "ondate::offdate"}, "site", 40, 1, {6, -999}, {8, 16}},
        {{"n", "value"}, "arrival", 24, 0, {2, 3}, {8, 16}},
        // Booleans are keyed as integers.
        {{"sta == 'AAK'"}, "arrival", 16, 0, {2}, {8}},
        {{"time > 5::time > 9"}, "arrival", 32, 1, {-998}, {8}},
        // A text expression takes the record size.
        {{"sta . chan"}, "wfdisc", 8 + 64, 0, {6}, {8}},
    };
    Dbptr db = open();
    for (const Layout &c : cases) {
        SCOPED_TRACE(c.pattern[0]);
        Tbl *p = newtbl(4);
        for (const char *t : c.pattern) pushtbl(p, const_cast<char *>(t));
        Dbjig *jig = nullptr;
        EXPECT_EQ(dbmake_jig(table(db, c.table), p, &jig), 0) << take_messages();
        ASSERT_NE(jig, nullptr);
        EXPECT_EQ(jig->size, c.size);
        EXPECT_EQ(jig->range, c.range);
        // Ends the test on a mismatch, because the loop below fetches the jig's elements by the
        // expected count.
        ASSERT_EQ(maxtbl(jig->key_element), static_cast<long>(c.element_types.size()));
        for (size_t i = 0; i < c.element_types.size(); i++) {
            auto *e = static_cast<Dbkey_element *>(gettbl(jig->key_element, static_cast<long>(i)));
            EXPECT_EQ(e->type, c.element_types[i]) << i;
            EXPECT_EQ(e->disp, c.element_disps[i]) << i;
        }
        EXPECT_EQ(lgtest::texts(jig->pattern), std::vector<std::string>(c.pattern.begin(), c.pattern.end()));
        dbfree_jig(jig);
        freetbl(p, nullptr);
    }
}

TEST_F(KeysTest, OffdateIsItsOwnComponentType) {
    Dbptr db = open();
    Tbl *p = pattern({"ondate", "offdate"});
    Dbjig *jig = nullptr;
    ASSERT_EQ(dbmake_jig(table(db, "site"), p, &jig), 0);
    EXPECT_EQ(lg_keys::component(jig, 0)->type, dbYEARDAY);
    // The schema declares both fields as YearDay, but offdate stands for the last second of its
    // day, not the first, and so needs a component type of its own. Its element type is the 3 that
    // a plain time gets in the layout cases.
    EXPECT_EQ(lg_keys::component(jig, 1)->type, -357);
    EXPECT_EQ(lg_keys::element(jig, 1)->type, 3);
    dbfree_jig(jig);
    freetbl(p, nullptr);
}

struct Refusal {
    std::vector<const char *> pattern;
    const char *table;
    std::string messages;
};

TEST_F(KeysTest, PatternsThatCannotBeKeyedAreRefusedWithTheirReasons) {
    const Refusal cases[] = {
        {{"sta", "nosuch"}, "arrival", "Can't find key field 'nosuch' in table\n'nosuch' has bad type for index.\n"},
        {{"sta::chan"}, "wfdisc", "Can't evaluate range expression: 'sta' :: 'chan'\n"},
        {{"n::time"}, "arrival", "Illegal range: 'n' and 'time' are not both integer\n"},
        {{"time::sta"}, "arrival", "Illegal range: type of 'sta' is not same as 'time'\n"},
        {{"nosuch::time"}, "arrival", "Can't find key field 'nosuch' in table\ninvalid range expression: 'nosuch'\n"},
        {{"time::nosuch"}, "arrival", "Can't find key field 'nosuch' in table\ninvalid range expression: 'nosuch'\n"},
        {{"raw"}, "bits", "unrecognized key_component type: 141\n'raw' has bad type for index.\n"},
    };
    Dbptr db = open();
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.pattern[0]);
        Tbl *p = newtbl(4);
        for (const char *t : c.pattern) pushtbl(p, const_cast<char *>(t));
        Dbjig *jig = nullptr;
        // Drops whatever was logged before, since the whole text is compared below.
        take_messages();
        EXPECT_EQ(dbmake_jig(table(db, c.table), p, &jig), dbINVALID);
        EXPECT_NE(jig, nullptr);  // handed back all the same, for the caller to free
        EXPECT_EQ(take_messages(), c.messages);
        dbfree_jig(jig);
        freetbl(p, nullptr);
    }
}

TEST_F(KeysTest, AnExpressionThatDoesNotCompileIsRefused) {
    Dbptr db = open();
    Tbl *p = pattern({"time +"});
    Dbjig *jig = nullptr;
    EXPECT_EQ(dbmake_jig(table(db, "arrival"), p, &jig), dbINVALID);
    const std::string messages = take_messages();
    // Searched for, not compared as a whole, so other messages may stand around these two lines.
    EXPECT_NE(messages.find("Can't compile key field expression 'time +'\n'time +' has bad type for index.\n"),
              std::string::npos)
        << messages;
    dbfree_jig(jig);
    freetbl(p, nullptr);
}

}  // namespace
}  // namespace keystest
