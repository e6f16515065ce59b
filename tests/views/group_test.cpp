// Grouping and ungrouping: the runs and their bundles, the grouped
// table's layout and history, aggregates over bundles, the refusals of
// bad input, and relations made Like views that are freed in either
// order.
#include "views_fixture.h"

namespace viewstest {
namespace {

// Follows a grouping from the word table to its bundles and back. The fixture fills word with keys
// numbered in order, dbgroup turns each run of equal values into one record with a bundle, and
// bundles reads the record range behind each of them. The later tests build on that table:
// expressions evaluated per group, dbungroup to recover the rows, and refusals. The last test
// checks that derived relations and the view they came from can be freed in either order.
class GroupTest : public ViewsTest {
  protected:
    void SetUp() override {
        ViewsTest::SetUp();
        db = open();
        word = table(db, "word");
    }
    void words(std::initializer_list<const char *> keys) {
        // The n values count from 0 in the order of the keys, so n is also the record number when
        // word was empty before.
        long n = 0;
        for (const char *k : keys) ASSERT_GE(dbaddv(word, nullptr, "k", k, "n", n++, nullptr), 0) << take_messages();
    }
    static std::vector<std::pair<long, long>> bundles(Dbptr g) {
        std::vector<std::pair<long, long>> out;
        for (long i = 0; i < count_of(g); i++) {
            Dbptr b{};
            // The bundle field is read into a Dbptr that stands for a range of records. This uses
            // EXPECT because ASSERT can't be used in a function that returns a value.
            EXPECT_EQ(dbgetv(at(g, i), nullptr, "bundle", &b, nullptr), 0) << take_messages();
            long s = 0, e = 0;
            // The end is one past the last record: {2, 5} covers records 2, 3 and 4.
            dbget_range(b, &s, &e);
            out.emplace_back(s, e);
        }
        return out;
    }
    Dbptr db{}, word{};
};

TEST_F(GroupTest, GroupsAreRunsOfEqualValues) {
    struct Case {
        std::vector<const char *> keys;
        std::vector<std::pair<long, long>> bundles;
        std::vector<std::string> values;
    } cases[] = {
        {{"a", "a", "b", "b", "b", "a"}, {{0, 2}, {2, 5}, {5, 6}}, {"a", "b", "a"}},
        {{"a"}, {{0, 1}}, {"a"}},
        {{"a", "a", "b"}, {{0, 2}, {2, 3}}, {"a", "b"}},
        {{"a", "b", "c"}, {{0, 1}, {1, 2}, {2, 3}}, {"a", "b", "c"}},
    };
    ListOwner fields{names({"k"})};
    // Only neighbours are grouped. In a a b b b a the last a forms a group of its own, {5, 6},
    // which is why callers sort first when they want one group per value.
    for (const Case &c : cases) {
        // Empties the table between cases, so that record numbers start at 0 again.
        dbtruncate(word, 0);
        for (const char *k : c.keys) ASSERT_GE(dbaddv(word, nullptr, "k", k, "n", 1L, nullptr), 0);
        // The 7 is an arbitrary bundle type, read back below from every group's bundletype field.
        Dbptr g = dbgroup(word, fields.t, nullptr, 7);
        ASSERT_GE(g.table, 0) << take_messages();
        EXPECT_EQ(bundles(g), c.bundles);
        EXPECT_EQ(texts_of(g, "k"), c.values);
        EXPECT_EQ(texts_of(g, "bundletype"), std::vector<std::string>(c.values.size(), "7"));
        EXPECT_EQ(history_of(g), "dbopen word\ndbgroup k ");
    }
}

TEST_F(GroupTest, GroupedTableHasTheFieldsThenTheBundleKeyedOnTheFields) {
    words({"a", "b"});
    ListOwner fields{names({"n", "k"})};
    Dbptr g = dbgroup(word, fields.t, nullptr, 0);
    ASSERT_GE(g.table, 0) << take_messages();
    Tbl *keys = nullptr;
    dbquery(g, dbPRIMARY_KEY, &keys);
    // The key follows the order of the list passed in, n before k.
    EXPECT_EQ(lgtest::texts(keys), (std::vector<std::string>{"n", "k"}));
    // Starts at 1, so the 0 expected below has to come from the query.
    long is_view = 1;
    dbquery(g, dbTABLE_IS_VIEW, &is_view);
    EXPECT_EQ(is_view, 0);
    Dbptr f = dblookup(g, nullptr, nullptr, const_cast<char *>("bundle"), nullptr);
    char *format = nullptr, *description = nullptr;
    dbquery(f, dbFORMAT, &format);
    dbquery(f, dbFIELD_DESCRIPTION, &description);
    EXPECT_STREQ(format, "%ld %ld %ld %ld");
    EXPECT_STREQ(description, "database pointer to bundled/grouped data");
    // The attributes are added once per schema.
    EXPECT_EQ(dbadd_bundle(db), 0);
    EXPECT_GE(dbgroup(word, fields.t, nullptr, 0).table, 0) << take_messages();
}

TEST_F(GroupTest, AggregatesRunOverEachBundle) {
    words({"a", "a", "b", "b", "b"});
    // The temporary list owner lives until the end of the full expression, so the field names last
    // through the call and are released right after it.
    Dbptr g = dbgroup(word, ListOwner{names({"k"})}.t, nullptr, 0);
    ASSERT_GE(g.table, 0) << take_messages();
    struct Case {
        const char *expr;
        std::vector<long> want;
    } cases[] = {
        {"count()", {2, 3}},
        {"sum(n)", {1, 9}},
        {"min(n)", {0, 2}},
        {"max(n)", {1, 4}},
    };
    for (const Case &c : cases) {
        Expression *e = nullptr;
        // Compiled once against the grouped table and evaluated for each of its records; the
        // aggregates take their rows from the bundle of the record given. dbINTEGER makes the
        // result a long, which v must match.
        ASSERT_GE(dbex_compile(g, const_cast<char *>(c.expr), &e, dbINTEGER), 0) << c.expr << take_messages();
        std::vector<long> got;
        for (long i = 0; i < count_of(g); i++) {
            long v = 0;
            EXPECT_GE(dbex_eval(at(g, i), e, 0, &v), 0) << c.expr << take_messages();
            got.push_back(v);
        }
        dbex_free(e);
        EXPECT_EQ(got, c.want) << c.expr;
    }
}

TEST_F(GroupTest, UngroupGivesBackTheRecordsInOrder) {
    words({"c", "a", "b", "a", "c"});
    // The keys c a b a c sort to records 1 and 3, then 2, then 0 and 4, so each key is one run and
    // three groups come out.
    Dbptr sorted = dbsort(word, ListOwner{names({"k"})}.t, 0, nullptr);
    ASSERT_GE(sorted.table, 0);
    Dbptr g = dbgroup(sorted, ListOwner{names({"k"})}.t, nullptr, 0);
    ASSERT_GE(g.table, 0) << take_messages();
    EXPECT_EQ(texts_of(g, "k"), (std::vector<std::string>{"a", "b", "c"}));
    Dbptr back = dbungroup(g, nullptr);
    ASSERT_GE(back.table, 0) << take_messages();
    // Compares record numbers, not just values, so the order among equal keys must survive as
    // well.
    EXPECT_EQ(rows_of(back), rows_of(sorted));
    EXPECT_EQ(texts_of(back, "k"), (std::vector<std::string>{"a", "a", "b", "c", "c"}));
    EXPECT_EQ(history_of(back), "dbopen word\ndbsort k \ndbgroup k \ndbungroup");

    // The same round trip without a sort: no two neighbours are equal, so five bundles of one
    // record each point straight into word.
    Dbptr direct = dbgroup(word, ListOwner{names({"k"})}.t, nullptr, 0);
    Dbptr copies = dbungroup(direct, nullptr);
    ASSERT_GE(copies.table, 0) << take_messages();
    EXPECT_EQ(texts_of(copies, "n"), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST_F(GroupTest, BadInputIsRefusedWithItsMessage) {
    ListOwner fields{names({"k"})};
    // word has no records yet. Grouping it still succeeds and gives a valid table without records,
    // which is used again below as input for dbungroup.
    Dbptr empty = dbgroup(word, fields.t, nullptr, 0);
    ASSERT_GE(empty.table, 0) << take_messages();
    EXPECT_EQ(count_of(empty), 0);
    EXPECT_EQ(history_of(empty).find("dbgroup"), std::string::npos) << "an empty grouping records no step";
    words({"a"});
    struct Case {
        const char *what;
        std::function<Dbptr()> call;
        const char *message;
    } cases[] = {
        {"unknown field", [&] { return dbgroup(word, ListOwner{names({"nosuch"})}.t, nullptr, 0); },
         "Field 'nosuch' not present in table 'word'.\n"},
        {"ungroup without bundles", [&] { return dbungroup(word, nullptr); }, "can't ungroup table word"},
        {"ungroup of an empty grouping", [&] { return dbungroup(empty, nullptr); }, "can't ungroup table"},
    };
    for (const Case &c : cases) {
        // Drops earlier messages, so the text found below comes from this call.
        take_messages();
        EXPECT_EQ(c.call().table, dbINVALID) << c.what;
        EXPECT_NE(take_messages().find(c.message), std::string::npos) << c.what;
    }
}

// A subset of a view is a relation Like the view: either may go first.
TEST_F(GroupTest, LikeRelationsOutliveOrPrecedeTheirViews) {
    Dbptr left = table(db, "left");
    for (long n = 0; n < 3; n++) ASSERT_GE(dbaddv(left, nullptr, "k", "a", "n", n, nullptr), 0);
    for (bool view_first : {true, false}) {
        // With k equal in all three records, n decides, and the reversed order is 2, 1, 0.
        Dbptr sorted = dbsort(left, ListOwner{names({"k", "n"})}.t, dbSORT_REVERSE, nullptr);
        ASSERT_GE(sorted.table, 0);
        // Without a list of records the subset takes in every row of the view.
        Dbptr subset = dblist2subset(sorted, nullptr);
        ASSERT_GE(subset.table, 0) << take_messages();
        Dbptr g = dbgroup(sorted, ListOwner{names({"k"})}.t, nullptr, 0);
        Dbptr back = dbungroup(g, nullptr);
        ASSERT_GE(back.table, 0) << take_messages();
        if (view_first) {
            EXPECT_EQ(dbfree(sorted), 0);
            Tbl *keys = nullptr;
            // The view is gone here, yet both relations made from it must still know its key and
            // its rows.
            EXPECT_EQ(dbquery(subset, dbPRIMARY_KEY, &keys), 0);
            EXPECT_EQ(lgtest::texts(keys), (std::vector<std::string>{"k", "n"}));
            EXPECT_EQ(dbquery(back, dbPRIMARY_KEY, &keys), 0);
            EXPECT_EQ(lgtest::texts(keys), (std::vector<std::string>{"k", "n"}));
            EXPECT_EQ(rows_of(subset), (std::vector<std::vector<long>>{{2}, {1}, {0}}));
            EXPECT_EQ(dbfree(subset), 0);
            EXPECT_EQ(dbfree(back), 0);
        } else {
            EXPECT_EQ(dbfree(subset), 0);
            EXPECT_EQ(dbfree(back), 0);
            EXPECT_EQ(dbfree(sorted), 0);
        }
    }
}

}  // namespace
}  // namespace viewstest
