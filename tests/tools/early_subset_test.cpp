// Conditions applied before joining: where a condition is split, which
// conjuncts move to which table of origin, assoc and arrival and which
// stay after the joins, and which script lines are run together.
#include "early_subset.h"

#include <gtest/gtest.h>

#include "demo_database.h"
#include "messages.h"
#include "script_run.h"

namespace lgtest {
namespace {

using lgdb::Conjunct;

std::vector<std::string> texts(const std::vector<Conjunct> &conjuncts) {
    std::vector<std::string> out;
    for (const Conjunct &c : conjuncts) out.push_back(c.text);
    return out;
}

TEST(EarlySubsetSplit, CutsAtTheLoosestAndOnly) {
    struct Case {
        const char *text;
        std::vector<std::string> conjuncts;  // empty: not split
    } cases[] = {
        {"delta < 30", {"delta < 30"}},
        {"mb > 4 && delta < 30", {"mb > 4", "delta < 30"}},
        {"  mb > 4&&delta<30  ", {"mb > 4", "delta<30"}},
        {"(mb > 4 && delta < 30) && snr > 2", {"(mb > 4 && delta < 30)", "snr > 2"}},
        {"(mb > 4 || delta < 30) && snr > 2", {"(mb > 4 || delta < 30)", "snr > 2"}},
        // || binds looser: the whole text is one operand.
        {"mb > 4 || delta < 30 && snr > 2", {"mb > 4 || delta < 30 && snr > 2"}},
        {"mb > 4 && delta < 30 || snr > 2", {"mb > 4 && delta < 30 || snr > 2"}},
        // && inside quotes, patterns and time constants is no operator.
        {"sta == 'a && b' && mb > 4", {"sta == 'a && b'", "mb > 4"}},
        {"sta == \"it's && b\" && mb > 4", {"sta == \"it's && b\"", "mb > 4"}},
        {"sta =~ /a&&b/ && mb > 4", {"sta =~ /a&&b/", "mb > 4"}},
        {"sta =~ /a\\/&&b/ && mb > 4", {"sta =~ /a\\/&&b/", "mb > 4"}},
        {"time > _2024-01-01 06:00_ && mb > 4", {"time > _2024-01-01 06:00_", "mb > 4"}},
        {"sta . 'x' == 'ST1x' && 1.5 < mb", {"sta . 'x' == 'ST1x'", "1.5 < mb"}},
        {"max(mb, ml) > 3 && f(a && b, c)", {"max(mb, ml) > 3", "f(a && b, c)"}},
        // What cannot be split safely.
        {"mb > 4 ? delta < 30 : snr > 2", {}},
        {"mb > 4 && delta < 30 ? 1 : 0", {}},
        {"x := 1 && mb > 4", {}},
        {"(mb > 4 && delta < 30", {}},
        {"mb > 4 && delta < 30)", {}},
        {"mb > 4) && (delta < 30", {}},
        {"mb > 4 && && delta < 30", {}},
        {"mb > 4 &&", {}},
        {"&& mb > 4", {}},
        {"[ 'echo' sta ] == 'x' && mb > 4", {}},
        {"mb > 4 && delta < 30 # strong", {}},
        {"mb > 4\n&& delta < 30", {}},
        {"@conditions && mb > 4", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        std::vector<Conjunct> got;
        const bool split = lgdb::split_conjuncts(c.text, &got);
        EXPECT_EQ(split, !c.conjuncts.empty()) << c.text;
        if (split) {
            EXPECT_EQ(texts(got), c.conjuncts) << c.text;
        }
    }
}

TEST(EarlySubsetSplit, TellsFieldsCallsAndPlainComparisons) {
    struct Case {
        const char *text;
        std::vector<std::string> fields;
        std::vector<std::pair<std::string, int>> calls;
        bool plain;
    } cases[] = {
        {"delta < 30", {"delta"}, {}, true},
        {"(delta < -3 || origin.time >= _2024001_)", {"delta", "origin.time"}, {}, true},
        {"(mb > 4 || ml == NULL)", {"mb", "ml"}, {}, true},
        {"delta - 3 < 0", {"delta"}, {}, false},
        {"delta * 2 < 60", {"delta"}, {}, false},
        {"sta == 'ST17'", {"sta"}, {}, false},
        {"sta =~ /ST1.*/", {"sta"}, {}, false},
        {"distance(lat, lon, 0, 0) < 5", {"lat", "lon"}, {{"distance", 4}}, false},
        {"min(mb) > 3", {"mb"}, {{"min", 1}}, false},
        {"max(mb, abs(ml)) > 3", {"mb", "ml"}, {{"max", 2}, {"abs", 1}}, false},
        {"count() > 1", {}, {{"count", 0}}, false},
    };
    for (const Case &c : cases) {
        std::vector<Conjunct> got;
        ASSERT_TRUE(lgdb::split_conjuncts(c.text, &got)) << c.text;
        ASSERT_EQ(got.size(), 1u) << c.text;
        EXPECT_EQ(got[0].fields, c.fields) << c.text;
        EXPECT_EQ(got[0].calls, c.calls) << c.text;
        EXPECT_EQ(got[0].plain_comparisons, c.plain) << c.text;
    }
}

class EarlySubsetPlan : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0) << take_messages();
    }
    void TearDown() override { dbclose(db); }
    Dbptr table(const char *name) { return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr); }
    std::vector<Dbptr> operands(const std::vector<const char *> &names) {
        std::vector<Dbptr> out;
        for (const char *name : names) out.push_back(table(name));
        return out;
    }

    DemoCopy demo;
    Dbptr db{};
};

TEST_F(EarlySubsetPlan, MovesWhatReadsOneTableAloneAndKeepsTheRest) {
    struct Case {
        const char *where;
        std::vector<std::string> before;  // origin, assoc, arrival; empty: nothing moves
        const char *after;
    } cases[] = {
        {"delta < 30", {"", "delta < 30", ""}, ""},
        {"mb > 4 && delta < 30 && snr > 10", {"mb > 4", "delta < 30", "snr > 10"}, ""},
        {"delta < 30 && mb > 4 && delta > 5", {"mb > 4", "(delta < 30) && (delta > 5)", ""}, ""},
        {"delta < 30 || delta > 100", {"", "delta < 30 || delta > 100", ""}, ""},
        {"(mb > 4 || ml == NULL) && (snr > 10)", {"(mb > 4 || ml == NULL)", "", "(snr > 10)"}, ""},
        // A name several tables hold stays unless its table is written.
        {"orid == 1", {}, "orid == 1"},
        {"origin.orid == 1", {"origin.orid == 1", "", ""}, ""},
        {"assoc.orid == 1 && arrival.sta == 'ST17'", {"", "assoc.orid == 1", "arrival.sta == 'ST17'"}, ""},
        {"time > _2024-01-01 06:00_ && delta < 30", {"", "delta < 30", ""}, "time > _2024-01-01 06:00_"},
        {"origin.time < arrival.time && delta < 30", {"", "delta < 30", ""}, "origin.time < arrival.time"},
        // || at the top over two tables: one conjunct, which stays.
        {"mb > 4 || delta < 30", {}, "mb > 4 || delta < 30"},
        {"mb > 4 && delta < 30 || snr > 10", {}, "mb > 4 && delta < 30 || snr > 10"},
        // Functions of the record's own values move; those that read what
        // they are not handed, a file or the clock stay.
        {"distance(lat, lon, 0, 0) < 50 && abs(timeres) < 1", {"distance(lat, lon, 0, 0) < 50", "abs(timeres) < 1", ""},
         ""},
        // Aggregates and record() read the view the condition is tested on,
        // which a moved condition makes smaller: nothing moves.
        {"delta < 30 && mb > min(mb)", {}, "delta < 30 && mb > min(mb)"},
        {"delta < 30 && count() > 3", {}, "delta < 30 && count() > 3"},
        {"(delta < 30 || sum_table(mb) > 3) && mb > 4", {}, "(delta < 30 || sum_table(mb) > 3) && mb > 4"},
        {"delta < 30 && nosuchfunction(mb) > 3", {}, "delta < 30 && nosuchfunction(mb) > 3"},
        {"delta < 30 && mb > max(mb, 4)", {"mb > max(mb, 4)", "delta < 30", ""}, ""},
        {"delta < 30 && record() > 3", {}, "delta < 30 && record() > 3"},
        {"delta < 30 && null('mb') == '-999.00'", {"", "delta < 30", ""}, "null('mb') == '-999.00'"},
        {"delta < 30 && abspath(auth) == 'x'", {"", "delta < 30", ""}, "abspath(auth) == 'x'"},
        // A conjunct that stays and may fail keeps the later ones where they
        // are (&& evaluates from the left and stops at false).
        {"delta < 30 && sta == 'ST17'", {"", "delta < 30", ""}, "sta == 'ST17'"},
        {"sta == 'ST17' && delta < 30", {}, "sta == 'ST17' && delta < 30"},
        {"delta < 30 && is_present(auth) == 0 && mb > 4", {"", "delta < 30", ""},
         "(is_present(auth) == 0) && (mb > 4)"},
        {"origin.time - arrival.time < 0 && delta < 30", {}, "origin.time - arrival.time < 0 && delta < 30"},
        {"auth > 3 && delta < 30", {}, "auth > 3 && delta < 30"},
        {"jdate > 0 && delta < 30", {"", "delta < 30", ""}, "jdate > 0"},
        {"arrival.sta == 'ST17' && delta < 30", {"", "delta < 30", "arrival.sta == 'ST17'"}, ""},
        // A name no table has moves nothing, for the plain way to name it.
        {"nosuch > 1 && delta < 30", {}, "nosuch > 1 && delta < 30"},
        {"assoc.mb > 1 && delta < 30", {}, "assoc.mb > 1 && delta < 30"},
        {"mb > 4 ? 1 : 0", {}, "mb > 4 ? 1 : 0"},
    };
    const std::vector<Dbptr> three = operands({"origin", "assoc", "arrival"});
    for (const Case &c : cases) {
        const lgdb::EarlySubsetPlan plan = lgdb::plan_early_subsets(three, c.where);
        const std::vector<std::string> before = c.before.empty() ? std::vector<std::string>(3) : c.before;
        EXPECT_EQ(plan.before, before) << c.where;
        EXPECT_EQ(plan.after, c.after) << c.where;
        EXPECT_EQ(plan.moves_any(), !c.before.empty()) << c.where;
    }
}

TEST_F(EarlySubsetPlan, NamesAreTheOperandsOwn) {
    // lat is origin's alone until site is joined too.
    EXPECT_EQ(lgdb::plan_early_subsets(operands({"origin", "assoc"}), "lat > 0 && delta < 30").before,
              (std::vector<std::string>{"lat > 0", "delta < 30"}));
    EXPECT_FALSE(lgdb::plan_early_subsets(operands({"origin", "assoc", "arrival", "site"}), "lat > 0").moves_any());
    // sta is arrival's alone without assoc.
    EXPECT_EQ(lgdb::plan_early_subsets(operands({"arrival", "site"}), "arrival.sta == 'ST17' && snr > 2").before,
              (std::vector<std::string>{"(arrival.sta == 'ST17') && (snr > 2)", ""}));
    // A table in two operands: no name tells which.
    EXPECT_FALSE(lgdb::plan_early_subsets(operands({"arrival", "arrival"}), "snr > 2").moves_any());
    // Nothing to join: nothing to move.
    EXPECT_FALSE(lgdb::plan_early_subsets(operands({"origin"}), "mb > 4").moves_any());
    // An operand that is a view reads through its tables.
    Dbptr joined = dbjoin(table("origin"), table("assoc"), nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(joined.table, 0) << take_messages();
    EXPECT_EQ(lgdb::plan_early_subsets({joined, table("arrival")}, "mb > 4 && delta < 30 && snr > 2").before,
              (std::vector<std::string>{"(mb > 4) && (delta < 30)", "snr > 2"}));
}

std::vector<std::string> words(Tbl *list) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(list); i++) out.push_back(static_cast<char *>(gettbl(list, i)));
    return out;
}

// What the plan relies on: the join infers the same keys from a subset as
// from its table, and from a join over subsets as from one over tables.
TEST_F(EarlySubsetPlan, ASubsetJoinsOnTheKeysOfItsTable) {
    auto keys = [](Dbptr a, Dbptr b) {
        Tbl *k1 = nullptr, *k2 = nullptr;
        EXPECT_EQ(dbfind_join_keys(a, b, &k1, &k2), 0) << take_messages();
        std::vector<std::string> both = words(k1);
        for (const std::string &k : words(k2)) both.push_back("=" + k);
        freetbl(k1, nullptr);
        freetbl(k2, nullptr);
        return both;
    };
    const Dbptr origin = table("origin"), assoc = table("assoc"), arrival = table("arrival");
    const Dbptr some_origins = dbsubset(origin, const_cast<char *>("mb > 4"), nullptr);
    const Dbptr some_assocs = dbsubset(assoc, const_cast<char *>("delta < 30"), nullptr);
    const Dbptr some_arrivals = dbsubset(arrival, const_cast<char *>("snr > 10"), nullptr);
    ASSERT_GE(some_assocs.table, 0) << take_messages();
    EXPECT_FALSE(keys(origin, assoc).empty());
    EXPECT_EQ(keys(origin, some_assocs), keys(origin, assoc));
    EXPECT_EQ(keys(some_origins, assoc), keys(origin, assoc));
    const Dbptr whole = dbjoin(origin, assoc, nullptr, nullptr, 0, nullptr, nullptr);
    const Dbptr part = dbjoin(some_origins, some_assocs, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_GE(part.table, 0) << take_messages();
    EXPECT_EQ(keys(part, some_arrivals), keys(whole, arrival));
    EXPECT_EQ(keys(arrival, some_assocs), keys(arrival, assoc));
}

TEST_F(EarlySubsetPlan, AFailedPlannedWayLeavesNothingBehind) {
    const std::vector<Dbptr> three = operands({"origin", "assoc", "arrival"});
    Dbptr view = dbinvalid();
    // delta moves; auth > 3 stays and fails on every row it meets.
    ASSERT_TRUE(lgdb::plan_early_subsets(three, "delta < 30 && auth > 3").moves_any());
    const int before = elog_count();
    EXPECT_FALSE(lgdb::join_with_early_subsets(three, "delta < 30 && auth > 3", &view));
    EXPECT_EQ(elog_count(), before);
    EXPECT_LT(view.table, 0);
    // A script's join that comes out empty is left to the lines.
    EXPECT_FALSE(lgdb::join_with_early_subsets(three, "delta < 0", &view, true));
    EXPECT_EQ(elog_count(), before);
    ASSERT_TRUE(lgdb::join_with_early_subsets(three, "delta < 0", &view));
    long rows = -1;
    dbquery(view, dbRECORD_COUNT, &rows);
    EXPECT_EQ(rows, 0);
}

TEST(EarlySubsetScript, JoinsAndTheSubsetAfterThemAreFound) {
    struct Case {
        std::vector<std::string> lines;
        size_t at, count;
    } cases[] = {
        {{"dbopen origin", "dbjoin assoc", "dbjoin arrival", "dbsubset delta < 30", "dbsort delta"}, 1, 3},
        {{"dbopen origin", "dbjoin assoc", "dbsubset delta < 30"}, 1, 2},
        {{"dbopen origin", "dbjoin assoc", "dbjoin arrival", "dbsubset delta < 30"}, 2, 2},
        // An outer join keeps rows without a partner; keys given are not
        // inferred; a subset not right after the joins is not theirs.
        {{"dbopen origin", "dbjoin -o assoc", "dbsubset delta < 30"}, 1, 0},
        {{"dbopen origin", "dbjoin assoc orid", "dbsubset delta < 30"}, 1, 0},
        {{"dbopen origin", "dbleftjoin assoc", "dbsubset delta < 30"}, 1, 0},
        {{"dbopen origin", "dbjoin assoc", "dbsort delta", "dbsubset delta < 30"}, 1, 0},
        {{"dbopen origin", "dbjoin assoc", "verbose", "dbsubset delta < 30"}, 1, 0},
        {{"dbopen origin", "dbjoin assoc", "dbjoin arrival"}, 1, 0},
        {{"dbopen origin", "dbsubset mb > 4"}, 1, 0},
        {{"dbopen origin", "dbjoin other.assoc", "dbsubset delta < 30"}, 1, 0},
    };
    for (const Case &c : cases) {
        std::vector<lgdb::ScriptLine> lines;
        for (const std::string &text : c.lines) lines.push_back({static_cast<long>(lines.size() + 1), text});
        EXPECT_EQ(lgdb::joins_then_subset(lines, c.at), c.count) << c.lines[c.at];
    }
}

}  // namespace
}  // namespace lgtest
