// dbmatches, dbmatch_range and dbsearch: the records a key record matches
// through the target's index, point and interval keys, hooks reused only
// for the tables and patterns they were made for, and searches from many
// threads over one index.
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "unchecked_add.h"
#include "keys_fixture.h"

namespace keystest {
namespace {

// Loads one small set of segments and arrivals whose record numbers the expected lists quote, so a
// row added or moved in SetUp changes the answers of nearly every test here. The trailing numbers
// on the rows are those record numbers.
class MatchTest : public KeysTest {
  protected:
    // The base SetUp runs first because open and the add helpers rely on the fixture it prepares.
    void SetUp() override {
        KeysTest::SetUp();
        db = open();
        arrival = table(db, "arrival");
        wfdisc = table(db, "wfdisc");
        // Day-long segments of two channels, one overlapping its neighbour.
        add_wfdisc(db, "AAK", "BHZ", 0, 100, 1);     // 0
        add_wfdisc(db, "AAK", "BHZ", 100, 200, 2);   // 1
        // Shares 150 to 200 with record 1, so a point at 175 lies in both, and shares only the
        // moment 100 to 200 region's tail with nothing earlier in BHZ.
        add_wfdisc(db, "AAK", "BHZ", 150, 300, 3);   // 2
        add_wfdisc(db, "AAK", "BHE", 0, 300, 4);     // 3
        // Covers 50 and 175 in time but belongs to another station, so it would turn up in the
        // answers for AAK if the sta part of the key were ignored.
        add_wfdisc(db, "BRVK", "BHZ", 0, 300, 5);    // 4
        add_wfdisc(db, "AAK", "BHZ", 5, 6, 6);       // 5: inside 0, under its envelope
        // The n values pair with those of wfdisc as well: arrival 1 has n 2, which is the n of
        // wfdisc record 1. The tests on the pattern n rely on this.
        add_arrival(db, "AAK", 50, 1);               // 0
        add_arrival(db, "AAK", 175, 2);              // 1
        add_arrival(db, "AAK", 400, 3);              // 2
        add_arrival(db, "ZZZ", 50, 4);               // 3
    }
    // The hook is freed before the base TearDown, since its state refers to a jig and an index
    // made for tables of the databases the fixture opened.
    void TearDown() override {
        free_hook(&hook);
        KeysTest::TearDown();
    }
    // Runs one dbmatches against wfdisc and returns the matching record numbers in the order of
    // the list, which is index order and not record order. The member hook is passed on every
    // call, so successive calls within a test also exercise its reuse. A caller that needs the raw
    // result, negative on failure, passes status.
    std::vector<long> matches(Dbptr key, std::initializer_list<const char *> k, std::initializer_list<const char *> t,
                              long *status = nullptr) {
        Tbl *kp = pattern(k), *tp = pattern(t);
        Tbl *list = nullptr;
        const long n = dbmatches(key, wfdisc, &kp, &tp, &hook, &list);
        if (status) *status = n;
        std::vector<long> out = records(list);
        // A failed search returns a negative number with an empty list, so it is counted as 0
        // before the comparison with the list's length.
        EXPECT_EQ(n < 0 ? 0 : n, static_cast<long>(out.size()));
        freetbl(list, nullptr);
        freetbl(kp, nullptr);
        freetbl(tp, nullptr);
        return out;
    }
    Dbptr db{}, arrival{}, wfdisc{};
    // Null until the first search fills it; TearDown frees whatever state it holds last.
    Hook *hook = nullptr;
};

TEST_F(MatchTest, PointsMatchTheIntervalsHoldingThem) {
    struct Case {
        long arrival;
        std::vector<long> records;
    };
    // Results come in order of start time. For 175 the entries of AAK run 0, 3, 5, 1, 2; record 0
    // ends at 100 and record 5 at 6, which leaves 3, 1, 2.
    const Case cases[] = {
        // 50: in BHZ [0, 100] and BHE [0, 300]; BHZ [5, 6] is admitted by
        // the envelope, not kept.
        {0, {0, 3}},
        {1, {3, 1, 2}},  // 175: BHE, and two overlapping BHZ segments
        {2, {}},       // 400: after every segment
        {3, {}},       // no such station
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arrival);
        EXPECT_EQ(matches(at(arrival, c.arrival), {"sta", "time"}, {"sta", "time::endtime"}), c.records);
    }
}

TEST_F(MatchTest, IntervalsMatchTheIntervalsTheyOverlap) {
    struct Case {
        double time, endtime;
        std::vector<long> records;
    };
    // Both ends count as inside: 4 to 5 meets the segment 5 to 6 at the single point 5, while 301
    // to 400 misses the segments that end at 300. For 90 to 120, record 2 is out because it starts
    // at 150.
    const Case cases[] = {
        {90, 120, {0, 1}},
        {4, 5, {0, 5}},
        {301, 400, {}},
        {160, 170, {1, 2}},
    };
    // The key records go into a second database, so adding them neither changes the target table
    // nor lets a key match itself.
    Dbptr other = open("other");
    Dbptr keys = table(other, "wfdisc");
    for (const Case &c : cases) {
        const long r = add_wfdisc(other, "AAK", "BHZ", c.time, c.endtime);
        SCOPED_TRACE(c.time);
        EXPECT_EQ(matches(at(keys, r), {"sta", "chan", "time::endtime"}, {"sta", "chan", "time::endtime"}),
                  c.records);
    }
}

TEST_F(MatchTest, PlainKeysMatchEqualKeys) {
    Dbptr other = open("other");
    add_wfdisc(other, "AAK", "BHZ", 1, 2, 9);
    Dbptr keys = table(other, "wfdisc");
    // With no interval in the key, equal sta and chan are enough and the times play no part.
    // Record 3 is left out for its channel and record 4 for its station.
    EXPECT_EQ(matches(at(keys, 0), {"sta", "chan"}, {"sta", "chan"}), (std::vector<long>{0, 1, 2, 5}));
    // The key record has n 9, a value no wfdisc row here holds; an empty answer is not a failure.
    EXPECT_EQ(matches(at(keys, 0), {"n"}, {"n"}), (std::vector<long>{}));
    EXPECT_EQ(matches(at(arrival, 1), {"n"}, {"n"}), (std::vector<long>{1}));
}

TEST_F(MatchTest, AHookIsReusedOnlyForItsTablesAndPatterns) {
    EXPECT_EQ(matches(at(arrival, 0), {"sta", "time"}, {"sta", "time::endtime"}), (std::vector<long>{0, 3}));
    Hook *first = hook;
    // The state behind the hook is opened up to remember its jig and index. Equal answers alone
    // would not show whether they were reused or made again.
    auto *state = static_cast<lg_keys::MatchState *>(first->p);
    Dbjig *jig = state->jig;
    Dbindex *index = state->dbindex;
    // A different record of the same key table: the hook depends on the table and the patterns,
    // not on the record number, so jig and index must stay the same objects.
    EXPECT_EQ(matches(at(arrival, 1), {"sta", "time"}, {"sta", "time::endtime"}), (std::vector<long>{3, 1, 2}));
    EXPECT_EQ(hook, first);
    EXPECT_EQ(static_cast<lg_keys::MatchState *>(hook->p)->jig, jig);
    EXPECT_EQ(static_cast<lg_keys::MatchState *>(hook->p)->dbindex, index);
    // Other patterns on the same tables: a new state, right answers.
    EXPECT_EQ(matches(at(arrival, 1), {"n"}, {"n"}), (std::vector<long>{1}));
    ASSERT_NE(hook, nullptr);
    EXPECT_NE(static_cast<lg_keys::MatchState *>(hook->p)->dbindex, index);
    // Another target table of the same database.
    Tbl *kp = pattern({"sta"}), *tp = pattern({"sta"}), *list = nullptr;
    // The roles are swapped, with wfdisc as key and arrival as target. Record 4 is of station
    // BRVK, which has no arrivals, so the result is 0; record 0 of AAK then finds three.
    EXPECT_EQ(dbmatches(at(wfdisc, 4), arrival, &kp, &tp, &hook, &list), 0);
    freetbl(list, nullptr);
    EXPECT_EQ(dbmatches(at(wfdisc, 0), arrival, &kp, &tp, &hook, &list), 3);
    EXPECT_EQ(records(list), (std::vector<long>{0, 1, 2}));
    freetbl(list, nullptr);
    freetbl(kp, nullptr);
    freetbl(tp, nullptr);
}

TEST_F(MatchTest, AHookWhoseIndexWasFlushedIsRebuilt) {
    EXPECT_EQ(matches(at(arrival, 0), {"sta", "time"}, {"sta", "time::endtime"}), (std::vector<long>{0, 3}));
    // The flush falls between two searches on one hook, whose state still refers to the index from
    // the first. The second search asks for another record, so repeating the earlier answer would
    // not pass.
    ASSERT_EQ(dbflush_indexes(wfdisc), 0);
    EXPECT_EQ(matches(at(arrival, 1), {"sta", "time"}, {"sta", "time::endtime"}), (std::vector<long>{3, 1, 2}));
}

// One hook carried through changes of the table, of the pattern texts (in
// the caller's own lists, edited in place) and of the tables searched: each
// step answers as a fresh search does, and the hook is kept only while its
// tables and patterns stay those it was made for.
TEST_F(MatchTest, AHookCarriedThroughChangesAnswersAsAFreshSearch) {
    Dbptr other = open("other");
    Dbptr other_wfdisc = table(other, "wfdisc"), other_arrival = table(other, "arrival");
    add_wfdisc(other, "AAK", "BHZ", 40, 60, 1);  // other.wfdisc 0
    add_arrival(other, "AAK", 50, 2);            // other.arrival 0
    // Writable arrays, because a later step overwrites the texts while the lists keep the same
    // pointers. The longest text, time::endtime, takes 14 bytes with its terminator and fits the
    // 16.
    char k0[16] = "sta", k1[16] = "time", t0[16] = "sta", t1[16] = "time::endtime";
    Tbl *kp = newtbl(2), *tp = newtbl(2);
    pushtbl(kp, k0);
    pushtbl(kp, k1);
    pushtbl(tp, t0);
    pushtbl(tp, t1);
    // Only kept leads to a check of the state's address. The values made and rebuilt are judged
    // alike, by the tables and patterns recorded in the state.
    enum class Hooked { made, kept, rebuilt };
    struct Step {
        const char *what;
        std::function<void()> change;
        Dbptr key, target;
        Hooked hooked;
        std::vector<long> records;
    };
    // The steps build on each other and must stay in this order: records 6 and 7 added early
    // remain in wfdisc, and once the texts are edited every later step searches by n. The last
    // step, for example, finds record 1 because arrival 1 and wfdisc 1 both have n 2.
    const Step steps[] = {
        {"first search", [] {}, at(arrival, 0), wfdisc, Hooked::made, {0, 3}},
        {"same search again", [] {}, at(arrival, 0), wfdisc, Hooked::kept, {0, 3}},
        {"a segment added here", [&] { add_wfdisc(db, "AAK", "BHZ", 45, 55, 8); }, at(arrival, 0), wfdisc,
         Hooked::kept, {0, 3, 6}},
        {"a segment appended by another process",
         [&] {
             // The child returns 0 only if its row became record 7, right after the record 6 added
             // by the step before, which confirms that the append reached the shared table.
             ASSERT_EQ(in_child([&] { return add_wfdisc(db, "AAK", "BHE", 49, 51, 9) == 7 ? 0 : 1; }), 0);
             // Makes the next search bring its index up to date first, so the row from the other
             // process is found while the hook's state stays in place.
             ASSERT_EQ(dbset(db, dbDBMATCHES_UPDATE_INDEX, reinterpret_cast<void *>(1)), 0);
         },
         at(arrival, 0), wfdisc, Hooked::kept, {0, 3, 6, 7}},
        {"the texts edited in place",
         [&] {
             // Switched off again so that the remaining steps run with the setting the test began
             // with.
             ASSERT_EQ(dbset(db, dbDBMATCHES_UPDATE_INDEX, nullptr), 0);
             std::strcpy(k1, "n");
             std::strcpy(t1, "n");
         },
         at(arrival, 1), wfdisc, Hooked::rebuilt, {1}},
        {"another target table of the same name", [] {}, at(arrival, 1), other_wfdisc, Hooked::rebuilt, {}},
        {"another key table", [] {}, at(other_arrival, 0), other_wfdisc, Hooked::rebuilt, {}},
        {"a key table whose key matches", [] {}, at(other_wfdisc, 0), wfdisc, Hooked::rebuilt, {0}},
        {"back to the first target", [] {}, at(arrival, 1), wfdisc, Hooked::rebuilt, {1}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        // Taken after the change and before the search, so it is the state this search was
        // offered; it is null on the first step.
        const void *before = hook ? hook->p : nullptr;
        Tbl *list = nullptr;
        const long n = dbmatches(s.key, s.target, &kp, &tp, &hook, &list);
        std::vector<long> got = records(list);
        freetbl(list, nullptr);
        EXPECT_EQ(n, static_cast<long>(s.records.size()));
        // Sorted because the steps list their records by number, while dbmatches returns them in
        // index order.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, s.records);
        ASSERT_NE(hook, nullptr);
        // A rebuilt state may land where the freed one was: it is told by
        // what it was made for.
        const auto *state = static_cast<const lg_keys::MatchState *>(hook->p);
        if (s.hooked == Hooked::kept) {
            EXPECT_EQ(state, before);
        }
        EXPECT_EQ(state->target.database, s.target.database);
        EXPECT_EQ(state->target.table, s.target.table);
        EXPECT_EQ(state->key_table.database, s.key.database);
        EXPECT_EQ(state->key_table.table, s.key.table);
        EXPECT_EQ(state->kpattern, lgtest::texts(kp));
        EXPECT_EQ(state->tpattern, lgtest::texts(tp));
        // The same search without a hook.
        Hook *fresh = nullptr;
        // The list was freed above, so the variable is cleared before it is used for the second
        // search. That search starts from a null hook and has to build its own state.
        list = nullptr;
        EXPECT_EQ(dbmatches(s.key, s.target, &kp, &tp, &fresh, &list), n);
        std::vector<long> again = records(list);
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, got);
        freetbl(list, nullptr);
        free_hook(&fresh);
    }
    freetbl(kp, nullptr);
    freetbl(tp, nullptr);
}

TEST_F(MatchTest, WithoutPatternsTheJoinKeysAreUsedAndHandedBack) {
    Tbl *kp = nullptr, *tp = nullptr, *list = nullptr;
    // Null lists ask dbmatches to work out the patterns from the keys of the two tables. It stores
    // them through kp and tp, and they are then the caller's to free.
    EXPECT_EQ(dbmatches(at(arrival, 1), wfdisc, &kp, &tp, &hook, &list), 3);
    EXPECT_EQ(records(list), (std::vector<long>{3, 1, 2}));
    EXPECT_EQ(lgtest::texts(kp), (std::vector<std::string>{"sta", "time"}));
    EXPECT_EQ(lgtest::texts(tp), (std::vector<std::string>{"sta", "time::endtime"}));
    freetbl(list, nullptr);
    // The hook serves the same inferred request again, and hands the
    // patterns to a caller who asks once more.
    Tbl *kp2 = nullptr, *tp2 = nullptr;
    Hook *first = hook;
    // The variable list still holds the address of the list just freed, so the argument must be
    // treated as output only.
    EXPECT_EQ(dbmatches(at(arrival, 0), wfdisc, &kp2, &tp2, &hook, &list), 2);
    EXPECT_EQ(hook, first);
    EXPECT_EQ(lgtest::texts(kp2), lgtest::texts(kp));
    freetbl(list, nullptr);
    // Null pointers: nothing handed back, nothing leaked.
    EXPECT_EQ(dbmatches(at(arrival, 0), wfdisc, nullptr, nullptr, &hook, &list), 2);
    freetbl(list, nullptr);
    // The four lists are freed one by one: the second request was given its own copies, not the
    // lists handed out by the first.
    for (Tbl *t : {kp, tp, kp2, tp2}) freetbl(t, nullptr);
}

TEST_F(MatchTest, FailuresGiveAnEmptyListAndTheirMessage) {
    struct Case {
        std::vector<const char *> k, t;
        const char *message;
    };
    // The target pattern fails in the index and the key pattern in the jig. In the last case both
    // fields exist, but a time cannot serve as key for the text field sta.
    const Case cases[] = {
        {{"sta"}, {"nosuch"}, "Can't get index\n"},
        {{"nosuch"}, {"sta"}, "Can't make jig.\n"},
        {{"time"}, {"sta"}, "Can't make jig.\n"},
    };
    for (const Case &c : cases) {
        Tbl *kp = newtbl(2), *tp = newtbl(2), *list = nullptr;
        for (const char *s : c.k) pushtbl(kp, const_cast<char *>(s));
        for (const char *s : c.t) pushtbl(tp, const_cast<char *>(s));
        // Discards earlier messages so that the text checked below comes from this search alone.
        take_messages();
        EXPECT_EQ(dbmatches(at(arrival, 0), wfdisc, &kp, &tp, &hook, &list), dbINVALID);
        // Even on failure the caller receives a list, empty but allocated, and has to free it.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(maxtbl(list), 0);
        const std::string messages = take_messages();
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        freetbl(list, nullptr);
        freetbl(kp, nullptr);
        freetbl(tp, nullptr);
    }
    // Tables without keys in common.
    Tbl *kp = nullptr, *tp = nullptr, *list = nullptr;
    // Both tables have a sta field, but bits is listed in the schema without keys, so a shared
    // field name is not enough to join them. The pattern pointer stays null.
    EXPECT_EQ(dbmatches(at(arrival, 0), table(db, "bits"), &kp, &tp, &hook, &list), dbINVALID);
    EXPECT_EQ(maxtbl(list), 0);
    EXPECT_EQ(kp, nullptr);
    EXPECT_NE(take_messages().find("No keys join tables arrival and bits\n"), std::string::npos);
    freetbl(list, nullptr);
}

TEST_F(MatchTest, UpdatingBeforeMatchingFindsRecordsAppendedBehindTheIndex) {
    // This search must come before the append: it builds the index while wfdisc ends at record 5.
    // An index first built afterwards would already contain the new row and the next check would
    // prove nothing.
    EXPECT_EQ(matches(at(arrival, 2), {"sta", "time"}, {"sta", "time::endtime"}), (std::vector<long>{}));
    ASSERT_EQ(in_child([&] { return add_wfdisc(db, "AAK", "BHZ", 350, 450, 7) == 6 ? 0 : 1; }), 0);
    // The new segment, 350 to 450, holds 400 but is not yet in the index, so with updating off the
    // answer is still empty.
    EXPECT_EQ(matches(at(arrival, 2), {"sta", "time"}, {"sta", "time::endtime"}), (std::vector<long>{}));
    ASSERT_EQ(dbset(db, dbDBMATCHES_UPDATE_INDEX, reinterpret_cast<void *>(1)), 0);
    EXPECT_EQ(matches(at(arrival, 2), {"sta", "time"}, {"sta", "time::endtime"}), (std::vector<long>{6}));
    ASSERT_EQ(dbset(db, dbDBMATCHES_UPDATE_INDEX, nullptr), 0);
}

TEST_F(MatchTest, MatchRangeGivesThePositionsTheEnvelopeAdmits) {
    Tbl *kp = pattern({"sta", "time"}), *tp = pattern({"sta", "time::endtime"});
    // State and index are opaque to the caller: state carries the reusable search between calls,
    // and index receives the index that the positions refer to.
    void *state = nullptr, *index = nullptr;
    long ns = 0, ne = 0;
    EXPECT_EQ(dbmatch_range(at(arrival, 0), wfdisc, &kp, &tp, &state, &index, &ns, &ne), 1);
    ASSERT_NE(index, nullptr);
    // By start: BHZ [0,100], BHE [0,300], BHZ [5,6], [100,200], [150,300];
    // 50 lies under the envelopes of the first three, of which the caller's
    // exact test would drop [5,6].
    EXPECT_EQ(ns, 0);
    // The range includes both ends, so 0 to 2 means three entries. The return value of 1 therefore
    // says that there is a range, not how long it is.
    EXPECT_EQ(ne, 2);
    EXPECT_EQ(dbrecord(static_cast<Dbindex *>(index), ns), 0);
    EXPECT_EQ(dbmatch_range(at(arrival, 2), wfdisc, &kp, &tp, &state, &index, &ns, &ne), 0);
    // An empty range is given as an end below its start, so a loop from ns up to and including ne
    // does nothing.
    EXPECT_LT(ne, ns);
    dbfree_match_range(&state);
    EXPECT_EQ(state, nullptr);
    // A second call on the cleared state must be harmless, so callers may free without checking.
    dbfree_match_range(&state);
    freetbl(kp, nullptr);
    freetbl(tp, nullptr);
}

TEST_F(MatchTest, SearchRefusesKeysLargerThanItsBuffer) {
    Dbptr notes = table(db, "notes");
    ASSERT_EQ(lgtest::add_unchecked(db, const_cast<char *>("notes"), "sta", "AAK", "wide", "x", nullptr), 0);
    Tbl *p = pattern({"wide"});
    Dbindex *index = nullptr;
    // Building the index succeeds with keys this wide; the limit applies to the search, which
    // makes its key in a fixed buffer. The stored text is a single character, so the size refused
    // comes from the field's width of 2100 and not from its content.
    ASSERT_EQ(dbget_index(notes, p, &index), 0);
    long ns = 0, ne = 0;
    EXPECT_EQ(dbsearch(at(notes, 0), index->index_jig, index, 0, &ns, &ne), dbINVALID);
    EXPECT_NE(take_messages().find("dbsearch: a key of 2112 bytes is larger than the 2048 bytes"), std::string::npos);
    freetbl(p, nullptr);
}

TEST_F(MatchTest, ThreadsSearchOneIndexWithTheirOwnJigsAtOnce) {
    Tbl *tp = pattern({"sta", "chan", "time::endtime"});
    Dbindex *index = nullptr;
    ASSERT_EQ(dbget_index(wfdisc, tp, &index), 0);
    Dbptr other = open("other");
    Dbptr keys = table(other, "wfdisc");
    add_wfdisc(other, "AAK", "BHZ", 50, 50);     // a point: [0,100], [5,6] admitted
    add_wfdisc(other, "AAK", "BHZ", 160, 170);   // an interval
    Tbl *pp = pattern({"sta", "chan", "time"}), *ip = pattern({"sta", "chan", "time::endtime"});
    // Two jigs serve eight threads: the even ones share point and the odd ones share interval, so
    // each jig is itself used by several threads at once.
    Dbjig *point = nullptr, *interval = nullptr;
    ASSERT_EQ(dbmake_jig(keys, pp, &point), 0);
    ASSERT_EQ(dbmake_jig(keys, ip, &interval), 0);
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element, and the counts are read
    // only after the joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            Dbjig *jig = t % 2 ? interval : point;
            const long record = t % 2;
            for (int i = 0; i < 500; i++) {
                long ns = 0, ne = 0;
                dbsearch(at(keys, record), jig, index, 0, &ns, &ne);
                // Entries are ordered by sta, chan and start: BHE is position 0, then BHZ from 0,
                // 5, 100 and 150 at positions 1 to 4. The point 50 admits 1 and 2; the interval
                // 160 to 170 admits 3 and 4, since the envelope of the first two ends at 100.
                if (t % 2 ? (ns != 3 || ne != 4) : (ns != 1 || ne != 2)) wrong[static_cast<size_t>(t)]++;
            }
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    // Searching with a jig passed in must not leave one stored in the shared index, where the
    // threads would compete for it.
    EXPECT_EQ(index->search_jig, nullptr);
    dbfree_jig(point);
    dbfree_jig(interval);
    for (Tbl *t : {tp, pp, ip}) freetbl(t, nullptr);
}

}  // namespace
}  // namespace keystest
