// dbfind and dbstrtype: the next record a regular expression or an
// expression finds, forward and backward, in tables and views; and the
// kind of a search text.
#include "keys_fixture.h"

namespace keystest {
namespace {

class FindTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        add_arrival(db, "AAK", 10, 1);   // 0
        add_arrival(db, "BRVK", 20, 2);  // 1
        add_arrival(db, "AAK", 30, 3);   // 2
        add_arrival(db, "KBK", 40, 4);   // 3
    }
    void TearDown() override {
        free_hook(&hook);
        KeysTest::TearDown();
    }
    Dbptr db{}, arrival{};
    Hook *hook = nullptr;
};

TEST_F(FindTest, RegularExpressionsAndExpressionsFindTheNextRecord) {
    struct Case {
        const char *text;
        long from;
        int flags;
        long found;
    };
    const Case cases[] = {
        {"/^AAK", -1, 0, 0},
        {"/^AAK", 0, 0, 2},
        {"/^AAK", 2, 0, -2},
        {"/^AAK", 4, 1, 2},
        {"/^AAK", 2, 1, 0},
        {"/^AAK", 0, 1, -3},
        {"BRVK", -1, 0, 1},       // no expression: a regular expression
        {"BK", -1, 0, 3},
        {"sta == 'AAK' && time > 15", -1, 0, 2},
        {"time > 100", -1, 0, -2},
        {"time > 100", 99, 1, -3},
        {"n == 4", 99, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from));
        EXPECT_EQ(dbfind(at(arrival, c.from), const_cast<char *>(c.text), c.flags, &hook), c.found);
        EXPECT_EQ(dbfind(at(arrival, c.from), const_cast<char *>(c.text), c.flags, nullptr), c.found);
    }
}

TEST_F(FindTest, TextsThatDoNotCompileGiveMinusOne) {
    EXPECT_EQ(dbfind(at(arrival, -1), const_cast<char *>("/(AAK"), 0, &hook), -1);
    const std::string messages = take_messages();
    EXPECT_EQ(messages.rfind("'(AAK' failed to compile: ", 0), 0u) << messages;
    EXPECT_EQ(dbfind(at(arrival, -1), const_cast<char *>("/a{2,1}"), 0, nullptr), -1);
}

TEST_F(FindTest, RepetitionIsBoundedBeforeThePatternIsCompiled) {
    take_messages();
    // At the bound the pattern compiles (and finds nothing); one copy past
    // it is refused before regcomp would expand it.
    EXPECT_EQ(dbfind(at(arrival, -1), const_cast<char *>("/(A{1,100}){1,10}Z"), 0, nullptr), -2);
    EXPECT_EQ(dbfind(at(arrival, -1), const_cast<char *>("/A{1,1001}"), 0, nullptr), -1);
    const std::string messages = take_messages();
    EXPECT_NE(messages.find("'A{1,1001}' failed to compile: its repetition counts call for 1001"), std::string::npos)
        << messages;
}

TEST_F(FindTest, AHookIsReleasedWhenTheTextChanges) {
    EXPECT_EQ(dbfind(at(arrival, -1), const_cast<char *>("/^KBK"), 0, &hook), 3);
    Hook *first = hook;
    EXPECT_EQ(dbfind(at(arrival, 0), const_cast<char *>("/^KBK"), 0, &hook), 3);
    EXPECT_EQ(hook, first);
    EXPECT_EQ(dbfind(at(arrival, -1), const_cast<char *>("/^BRVK"), 0, &hook), 1);
    // The same text on another table is compiled for it.
    add_site(db, "XYZ", 2024001, -1);
    EXPECT_EQ(dbfind(at(table(db, "site"), -1), const_cast<char *>("/^BRVK"), 0, &hook), -2);
}

TEST_F(FindTest, ViewsAreSearchedAsTheirRecordsEndToEnd) {
    add_site(db, "SITE1", 2024001, -1);
    add_site(db, "SITE2", 2024001, -1);
    Dbptr view = table(db, "pair");
    Dbptr rows[2][2] = {{at(arrival, 0), at(table(db, "site"), 1)}, {at(arrival, 3), at(table(db, "site"), 0)}};
    for (auto &row : rows) ASSERT_GE(dbadd(view, reinterpret_cast<char *>(row)), 0) << take_messages();
    EXPECT_EQ(dbfind(at(view, -1), const_cast<char *>("SITE1"), 0, &hook), 1);
    EXPECT_EQ(dbfind(at(view, -1), const_cast<char *>("/^KBK.*SITE1"), 0, &hook), 1);
    EXPECT_EQ(dbfind(at(view, -1), const_cast<char *>("AAK.*SITE2"), 0, &hook), 0);
}

TEST_F(FindTest, SearchTextsAreClassedByTheRulesInOrder) {
    struct Case {
        const char *field;  // 0: the table alone
        const char *text;
        int kind;
    };
    const Case cases[] = {
        {nullptr, "NULL", strNULL},
        {nullptr, "  123", strINTEGER},
        {"value", "123", strINTEGER},
        {"value", "1.5e3", strREAL},
        // The rules take any number for an integer field too.
        {"n", "1.5e3", strREAL},
        {"sta", "1.5e3", strEXPR},
        {"time", ".5", strREAL},
        {nullptr, "sta", strFIELD},
        // Not a field of n's type, but a text that converts to one.
        {"n", "sta", strEXPR},
        {"sta", "sta", strFIELD},
        {nullptr, "2024-01-01 12:00", strTIME},
        {nullptr, "sta == 'AAK'", strEXPR},
        {nullptr, "AAK", strSTRING},
        {"sta", "AAK", strSTRING},
        {"n", "AAK", strUNKNOWN},
        {nullptr, nullptr, strUNKNOWN},
    };
    for (const Case &c : cases) {
        Dbptr p = c.field ? dblookup(arrival, nullptr, nullptr, const_cast<char *>(c.field), nullptr) : arrival;
        SCOPED_TRACE(std::string(c.field ? c.field : "-") + " " + (c.text ? c.text : "(null)"));
        EXPECT_EQ(dbstrtype(p, const_cast<char *>(c.text)), c.kind);
        EXPECT_EQ(take_messages(), "");
    }
}

}  // namespace
}  // namespace keystest
