// Result views: their creation over a list of tables, the merge of the
// tables' keys, the row reservation and the creation history.
#include "views_fixture.h"

namespace viewstest {
namespace {

// Covers views from the list of names up to the finished view. The addtbl test works on bare
// lists, while the others open a database, build a view with dbtbl2view and then ask dbquery for
// its keys, constituents or row reservation. The helpers here count a database's tables and fill a
// table with rows; the last tests check what a refused creation leaves behind and how the history
// text grows.
long table_count(Dbptr db) {
    long n = -1;
    dbquery(Dbptr{db.database, dbALL, dbALL, dbALL}, dbTABLE_COUNT, &n);
    return n;
}

void add_words(Dbptr db, const char *table, long count) {
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
    // The value of n goes through variadic arguments, so i has to be a long. A failed ASSERT
    // returns from this helper only, not from the test that called it.
    for (long i = 0; i < count; i++) ASSERT_GE(dbaddv(t, nullptr, "k", "w", "n", i, nullptr), 0) << take_messages();
}

std::vector<std::string> list_texts(Tbl *t) { return lgtest::texts(t); }

// New names go in before the first range held, not at the end: {"x::y", "a"} with {"b", "c"} gives
// b, c, x::y, a, so names already behind the range stay there. A name held before is skipped.
TEST(AddTbl, MergesNamesKeepingRangesLastAndNoRepeats) {
    struct Case {
        std::vector<const char *> into, from;
        std::vector<std::string> want;
    } cases[] = {
        {{"a", "x::y"}, {"b", "a"}, {"a", "b", "x::y"}},
        {{}, {"a", "x::y"}, {"a", "x::y"}},
        {{"a"}, {"t::u", "b", "c"}, {"a", "t::u", "b", "c"}},  // no range held before: appended
        {{"x::y", "a"}, {"b", "c"}, {"b", "c", "x::y", "a"}},
        {{"a", "x::y"}, {"x::y", "a"}, {"a", "x::y"}},
    };
    for (const Case &c : cases) {
        Tbl *into = newtbl(4), *from = newtbl(4);
        // The entries of into are heap copies because the list is freed with free, which then also
        // runs on what addtbl put in; from holds literals and is freed without a destructor.
        for (const char *s : c.into) pushtbl(into, strdup(s));
        for (const char *s : c.from) pushtbl(from, const_cast<char *>(s));
        addtbl(into, from, 0);
        EXPECT_EQ(list_texts(into), c.want);
        freetbl(into, free);
        freetbl(from, nullptr);
    }
}

TEST_F(ViewsTest, ViewMergesPrimaryKeysOfItsTables) {
    Dbptr db = open();
    ListOwner tables{names({"ka", "kb"})};
    Dbptr view = dbtbl2view(db, nullptr, tables.t);
    ASSERT_GE(view.table, 0) << take_messages();
    Tbl *keys = nullptr;
    ASSERT_EQ(dbquery(view, dbPRIMARY_KEY, &keys), 0);
    EXPECT_EQ(lgtest::texts(keys), (std::vector<std::string>{"a", "b", "x::y"}));
}

// The reservation is the larger of the two record counts, but at least 10: 3 and 4 records give
// 10, 12 and 11 give 12.
TEST_F(ViewsTest, ViewReservesRowsForItsLargestTable) {
    struct Case {
        long left, right, want;
    } cases[] = {{5, 20, 20}, {3, 4, 10}, {0, 0, 10}, {12, 11, 12}};
    for (const Case &c : cases) {
        // Each case has a database of its own, such as db5_20, so rows added for an earlier case
        // don't count.
        const std::string name = "db" + std::to_string(c.left) + "_" + std::to_string(c.right);
        Dbptr db = open(name);
        add_words(db, "word", c.left);
        add_words(db, "left", c.right);
        ListOwner tables{names({"word", "left"})};
        Dbptr view = dbtbl2view(db, const_cast<char *>("both"), tables.t);
        ASSERT_GE(view.table, 0) << take_messages();
        long hint = 0;
        // For a view this query answers with the number of reserved rows, not just a yes; a plain
        // table gives 0.
        ASSERT_EQ(dbquery(view, dbTABLE_IS_VIEW, &hint), 0);
        EXPECT_EQ(hint, c.want) << c.left << " and " << c.right;
        char *vname = nullptr;
        dbquery(view, dbTABLE_NAME, &vname);
        EXPECT_STREQ(vname, "both");
    }
}

TEST_F(ViewsTest, ViewOfAViewAndATableHasAllTheirConstituents) {
    Dbptr db = open();
    ListOwner first{names({"arrival", "assoc"})};
    Dbptr inner = dbtbl2view(db, const_cast<char *>("aa"), first.t);
    ASSERT_GE(inner.table, 0);
    ListOwner second{names({"aa", "origin"})};
    Dbptr outer = dbtbl2view(db, nullptr, second.t);
    ASSERT_GE(outer.table, 0) << take_messages();
    Tbl *constituents = nullptr;
    ASSERT_EQ(dbquery(outer, dbVIEW_TABLES, &constituents), 0);
    // The inner view is replaced by its own tables in their order, so the outer one joins three
    // tables rather than a view and a table.
    EXPECT_EQ(lgtest::texts(constituents), (std::vector<std::string>{"arrival", "assoc", "origin"}));
    EXPECT_EQ(dbsize(outer), 3);
}

TEST_F(ViewsTest, ViewCreationRefusesBadPointersAndNamesLeavingNoView) {
    Dbptr db = open();
    // Table numbers start at 0, so the count taken now is also the number of the next slot, the
    // one the failing view would use.
    const long before = table_count(db);
    ListOwner bad{names({"arrival", "nosuch"})};
    Dbptr view = dbtbl2view(db, nullptr, bad.t);
    EXPECT_EQ(view.database, dbINVALID);
    EXPECT_EQ(view.table, dbINVALID);
    EXPECT_NE(take_messages().find("nosuch"), std::string::npos);
    // The slot the view took is empty again.
    EXPECT_EQ(lg_resolve::relation_at(lg_resolve::database_at(db.database), before), nullptr);

    ListOwner good{names({"arrival"})};
    Dbptr none = dbtbl2view(Dbptr{-7, dbALL, dbALL, dbALL}, nullptr, good.t);
    EXPECT_EQ(none.table, dbINVALID);
    EXPECT_NE(take_messages().find("can't create view without specifying database.\n"), std::string::npos);
}

TEST_F(ViewsTest, CreationHistoryAddsOneLinePerStep) {
    Dbptr db = open();
    Dbptr arrival = table(db, "arrival");
    ListOwner tables{names({"arrival"})};
    Dbptr view = dbtbl2view(db, nullptr, tables.t);
    // The history of the first argument is the starting point: arrival contributes its dbopen
    // line, and the new step follows after a newline.
    ASSERT_EQ(dbadd2creation(arrival, view, const_cast<char *>("dbsubset sta == 'A'")), 0);
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbsubset sta == 'A'");
    // Here the view is its own source, so the step is added to the history it already has. The
    // trailing blank of the step is kept.
    ASSERT_EQ(dbadd2creation(view, view, const_cast<char *>("dbsort time ")), 0);
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbsubset sta == 'A'\ndbsort time ");

    // No table has the number 999. The call must fail before it touches the view, whose history is
    // compared again below.
    EXPECT_EQ(dbadd2creation(Dbptr{db.database, 999, dbALL, dbALL}, view, const_cast<char *>("x")), -1);
    EXPECT_EQ(history_of(view), "dbopen arrival\ndbsubset sta == 'A'\ndbsort time ");
    take_messages();
}

}  // namespace
}  // namespace viewstest
