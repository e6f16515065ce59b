// Subsets, sorts, sorting in place and explicit record lists: the rows,
// their order, the step texts and the refusals of bad input.
#include "views_fixture.h"

namespace viewstest {
namespace {

// Most tests here fill word so that n equals the record number, which lets one list of numbers
// check both which rows a view has and their order.
class SubsetSortTest : public ViewsTest {
  protected:
    // Words with keys k and numbers n, added in the order given.
    void words(std::initializer_list<std::pair<const char *, long>> rows) {
        for (auto &r : rows) ASSERT_GE(dbaddv(word, nullptr, "k", r.first, "n", r.second, nullptr), 0) << take_messages();
    }
    // On an empty table n becomes the record number, and every third record from 0 on has the key
    // x: x, y, y, x and so on.
    void numbered(long count) {
        for (long i = 0; i < count; i++)
            ASSERT_GE(dbaddv(word, nullptr, "k", i % 3 == 0 ? "x" : "y", "n", i, nullptr), 0) << take_messages();
    }
    // Takes the first number of each row, the record in the view's first table. For a view made
    // from a view it is still a record of word, not a row of the view in between.
    static std::vector<long> firsts(Dbptr view) {
        std::vector<long> out;
        for (auto &row : rows_of(view)) out.push_back(row.at(0));
        return out;
    }
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        word = table(db, "word");
    }
    Dbptr db{}, word{};
};

TEST_F(SubsetSortTest, SubsetKeepsMatchingRecordsInOrder) {
    numbered(1000);
    struct Case {
        const char *expr;
        // first and last are the record numbers at the ends of the result. For n % 7 == 0 they are
        // 0 and 994, which makes 994 / 7 + 1 = 143 rows. With a count of 0 they are not looked at.
        long count, first, last;
    } cases[] = {
        {"n % 7 == 0", 143, 0, 994},
        {"k == 'x' && n >= 990", 4, 990, 999},
        {"n < 0", 0, -1, -1},
        {"1", 1000, 0, 999},
    };
    for (const Case &c : cases) {
        Dbptr view = dbsubset(word, const_cast<char *>(c.expr), nullptr);
        ASSERT_GE(view.table, 0) << c.expr << take_messages();
        std::vector<long> rows = firsts(view);
        ASSERT_EQ(static_cast<long>(rows.size()), c.count) << c.expr;
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << c.expr;
        if (c.count) {
            EXPECT_EQ(rows.front(), c.first) << c.expr;
            EXPECT_EQ(rows.back(), c.last) << c.expr;
        }
        EXPECT_EQ(history_of(view), std::string("dbopen word\ndbsubset ") + c.expr);
        dbfree(view);
    }
}

TEST_F(SubsetSortTest, SubsetOfAViewKeepsItsConstituents) {
    numbered(10);
    // The reversed sort puts record 9 first, so the rows 9, 8, 7 show that the subset keeps the
    // order of its input and refers to word's records.
    Dbptr sorted = dbsort(word, ListOwner{names({"n"})}.t, dbSORT_REVERSE, nullptr);
    ASSERT_GE(sorted.table, 0) << take_messages();
    Dbptr view = dbsubset(sorted, const_cast<char *>("n > 6"), nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    EXPECT_EQ(firsts(view), (std::vector<long>{9, 8, 7}));
    EXPECT_EQ(history_of(view), "dbopen word\ndbsort -r n \ndbsubset n > 6");
}

TEST_F(SubsetSortTest, SubsetThatFailsOnOneRecordFailsWhole) {
    numbered(1000);
    // Views take slots in the same list as tables, so the count before the attempts marks where a
    // leftover view would appear.
    long before = 0;
    dbquery(db, dbTABLE_COUNT, &before);
    for (const char *threads : {"", "1"}) {
        std::optional<lgtest::ScopedEnv> single;
        // The variable is set only in the second pass and goes away when that pass ends. The
        // failure must be reported alike with threads and without.
        if (*threads) single.emplace("DBNOTHREADS", std::string(threads));
        // Only record 777 divides by zero. The other 999 records can be evaluated, yet no partial
        // view may come back.
        Dbptr view = dbsubset(word, const_cast<char *>("n / (n - 777) >= 0"), nullptr);
        EXPECT_EQ(view.table, dbINVALID);
        const std::string messages = take_messages();
        EXPECT_NE(messages.find("failed evaluating 'n / (n - 777) >= 0' at record #777"), std::string::npos)
            << messages;
        Database *database = lg_resolve::database_at(db.database);
        // The list may have grown, but each slot added since must be empty.
        for (long t = before; t < maxtbl(database->schema->rels_tbl); t++)
            EXPECT_EQ(lg_resolve::relation_at(database, t), nullptr) << "view left behind";
    }
    EXPECT_EQ(dbsubset(word, const_cast<char *>("nosuch > 1"), nullptr).table, dbINVALID);
    EXPECT_NE(take_messages(), "");
}

TEST_F(SubsetSortTest, SortOrdersByIndexWithReverseAndUnique) {
    words({{"b", 0}, {"a", 1}, {"b", 2}});
    struct Case {
        int flag;
        // Rows are written for an index that puts record 0 before record 2 among the equal b's.
        // Unique keeps the first of each run in the direction of the sort, so forward it keeps 0
        // and reversed it keeps 2.
        std::vector<long> rows;
        const char *step;
    } cases[] = {
        {0, {1, 0, 2}, "dbsort k "},
        {dbSORT_REVERSE, {2, 0, 1}, "dbsort -r k "},
        {dbSORT_UNIQUE, {1, 0}, "dbsort -u k "},
        {dbSORT_REVERSE | dbSORT_UNIQUE, {2, 1}, "dbsort -r -u k "},
    };
    ListOwner keys{names({"k"})};
    for (const Case &c : cases) {
        Dbptr view = dbsort(word, keys.t, c.flag, nullptr);
        ASSERT_GE(view.table, 0) << take_messages();
        // Among equal keys the order is the index's: compare the b's as
        // that order gives them.
        Dbindex *index = nullptr;
        ASSERT_GE(dbget_index(word, keys.t, &index), 0);
        std::vector<long> want = c.rows;
        if (dbrecord(index, 1) == 2) std::swap(*std::find(want.begin(), want.end(), 0), *std::find(want.begin(), want.end(), 2));
        EXPECT_EQ(firsts(view), want) << c.step;
        EXPECT_EQ(history_of(view), std::string("dbopen word\n") + c.step);
    }
}

// An index on more keys serves the sort; unique still means one record
// per value of the keys asked for.
TEST_F(SubsetSortTest, UniqueComparesOnlyTheKeysAskedForWhenALongerIndexServes) {
    words({{"b", 0}, {"a", 1}, {"b", 2}, {"a", 3}});
    Dbindex *longer = nullptr;
    // The longer index has to exist before one on k alone is asked for, since the test depends on
    // its being reused. The comparison of the two pointers below confirms that it was.
    ASSERT_EQ(dbget_index(word, ListOwner{names({"k", "n"})}.t, &longer), 0) << take_messages();
    ListOwner keys{names({"k"})};
    Dbindex *served = nullptr;
    ASSERT_EQ(dbget_index(word, keys.t, &served), 0);
    ASSERT_EQ(served, longer);
    // By k and n the records run 1, 3, 0, 2. Unique on k leaves 1 and 0, and from the other end 2
    // and 3. Comparing the index's full keys would leave all four, as every n is different.
    EXPECT_EQ(firsts(dbsort(word, keys.t, dbSORT_UNIQUE, nullptr)), (std::vector<long>{1, 0}));
    EXPECT_EQ(firsts(dbsort(word, keys.t, dbSORT_UNIQUE | dbSORT_REVERSE, nullptr)), (std::vector<long>{2, 3}));
}

TEST_F(SubsetSortTest, SortOfOrderedDistinctKeysIsRecordOrder) {
    numbered(300);
    Dbptr view = dbsort(word, ListOwner{names({"n"})}.t, 0, nullptr);
    ASSERT_GE(view.table, 0);
    std::vector<long> want(300);
    for (long i = 0; i < 300; i++) want[static_cast<size_t>(i)] = i;
    EXPECT_EQ(firsts(view), want);
    // An unknown key gives no view at all, and the message has to name it.
    EXPECT_EQ(dbsort(word, ListOwner{names({"nosuch"})}.t, 0, nullptr).table, dbINVALID);
    EXPECT_NE(take_messages().find("nosuch"), std::string::npos);
}

TEST_F(SubsetSortTest, SortInPlaceRewritesTheFileOnceAndFlushesIndexes) {
    words({{"c", 3}, {"a", 1}, {"d", 4}, {"b", 2}, {"e", 5}});
    ListOwner k{names({"k"})}, n{names({"n"})};
    // An index on another key is made first, so that there is one to flush when the records move.
    Dbindex *by_n = nullptr;
    ASSERT_GE(dbget_index(word, n.t, &by_n), 0);
    ASSERT_EQ(dbsort_in_place(word, k.t, 0), 0) << take_messages();
    EXPECT_EQ(texts_of(word, "k"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Read from the file itself, so the new order is known to have reached the disk and not just
    // the open table.
    EXPECT_EQ(lgtest::read_file(table_file("word")).substr(0, 4), "a   ");
    Table *t = lg_resolve::table_at(lg_resolve::database_at(db.database), word.table);
    EXPECT_EQ(cntarr(t->index_arr), 0) << "indexes kept after the records moved";

    // Already in order: nothing changes, the index stays.
    Dbindex *kept = nullptr;
    // The first sort left no indexes, so this makes the only one. The count of 1 after the second
    // sort shows that a sort with nothing to move doesn't flush.
    ASSERT_GE(dbget_index(word, k.t, &kept), 0);
    ASSERT_EQ(dbsort_in_place(word, k.t, 0), 0);
    EXPECT_EQ(cntarr(t->index_arr), 1);
}

TEST_F(SubsetSortTest, SortInPlaceRefusesATableOpenedReadOnly) {
    words({{"b", 0}, {"a", 1}});
    // The read-only database gets its own copy of the records under another name, as word itself
    // is open for writing.
    lgtest::write_file(table_file("word", "ro"), lgtest::read_file(table_file("word")));
    Dbptr ro = open("ro", "r");
    Dbptr rword = table(ro, "word");
    // Makes sure the copied records are seen. With no rows there would be nothing for the sort to
    // refuse.
    ASSERT_EQ(count_of(rword), 2);
    EXPECT_EQ(dbsort_in_place(rword, ListOwner{names({"k"})}.t, 0), -1);
    EXPECT_NE(take_messages().find("is opened read-only and can't be modified"), std::string::npos);
    EXPECT_EQ(texts_of(rword, "k"), (std::vector<std::string>{"b", "a"}));
}

TEST_F(SubsetSortTest, ListToSubsetOfTablesViewsAndBundles) {
    numbered(12);
    ListOwner list{newtbl(3)};
    // The list holds record numbers cast to pointers, not addresses. The repeated 7 is deliberate,
    // as the view must keep both duplicates and order.
    for (long r : {7L, 2L, 7L}) pushtbl(list.t, reinterpret_cast<void *>(r));
    Dbptr subset = dblist2subset(word, list.t);
    ASSERT_GE(subset.table, 0) << take_messages();
    EXPECT_EQ(firsts(subset), (std::vector<long>{7, 2, 7}));
    EXPECT_EQ(texts_of(subset, "n"), (std::vector<std::string>{"7", "2", "7"}));
    Tbl *keys = nullptr;
    dbquery(subset, dbPRIMARY_KEY, &keys);

    // An empty list is valid input and gives a view with no rows, not an error.
    ListOwner empty{newtbl(0)};
    Dbptr none = dblist2subset(word, empty.t);
    ASSERT_GE(none.table, 0);
    EXPECT_EQ(count_of(none), 0);

    // A bundle made by hand: record is the start and field the end, one past the last, so it
    // covers records 5 to 8. With a null list the range itself supplies the rows.
    Dbptr bundle = word;
    bundle.record = 5;
    bundle.field = 9;
    Dbptr range = dblist2subset(bundle, nullptr);
    ASSERT_GE(range.table, 0) << take_messages();
    EXPECT_EQ(firsts(range), (std::vector<long>{5, 6, 7, 8}));

    // Listed numbers are rows of the view given. In the reversed sort of 12 records row r is
    // record 11 - r, so rows 7, 2, 7 become records 4, 9, 4.
    Dbptr sorted = dbsort(word, ListOwner{names({"n"})}.t, dbSORT_REVERSE, nullptr);
    Dbptr of_view = dblist2subset(sorted, list.t);
    ASSERT_GE(of_view.table, 0) << take_messages();
    EXPECT_EQ(firsts(of_view), (std::vector<long>{4, 9, 4}));
    // The result's history doesn't mention the sort, although its rows were picked through the
    // sorted view.
    EXPECT_EQ(history_of(of_view).find("dbsort"), std::string::npos);
}

}  // namespace
}  // namespace viewstest

namespace viewstest {
namespace {

// Many workers evaluate one compiled expression at once.
class SubsetThreads : public SubsetSortTest {};

TEST_F(SubsetThreads, ManyWorkersEvaluateOneExpression) {
    numbered(4000);
    Dbptr view = dbsubset(word, const_cast<char *>("k == 'x' && n % 5 == 0"), nullptr);
    ASSERT_GE(view.table, 0) << take_messages();
    std::vector<long> want;
    // The key x means that n is divisible by 3, so the expected rows are the multiples of 15,
    // worked out without the evaluator.
    for (long i = 0; i < 4000; i++)
        if (i % 3 == 0 && i % 5 == 0) want.push_back(i);
    EXPECT_EQ(firsts(view), want);
    // The only zero divisor is at the last of the 4000 records, and the message has to give that
    // record's number in the table, whichever worker met it.
    EXPECT_EQ(dbsubset(word, const_cast<char *>("n / (n - 3999) >= 0"), nullptr).table, dbINVALID);
    EXPECT_NE(take_messages().find("at record #3999"), std::string::npos);
}

}  // namespace
}  // namespace viewstest
