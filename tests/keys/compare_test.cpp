// The comparisons of keys: sort order, bisection by envelope and the exact
// test of intervals, on indexes built from small tables.
#include <cmath>

#include "keys_fixture.h"

namespace keystest {
namespace {

// The sign of a comparison, for tables of expected results.
int sign(int c) { return (c > 0) - (c < 0); }

// Each case appends two records and makes a key from each straight into a buffer, so the
// comparisons run on raw keys without a built index.
TEST_F(KeysTest, IntegerKeysTwoToTheThirtyTwoApartCompareByValue) {
    struct Case {
        long a, b;
        int order;
    };
    // Two to the thirty-second power: 1 and 1 + two32 have the same low 32 bits, so a difference
    // cut down to an int would be 0 and call them equal. The last case is too far apart even for a
    // long: 18000000000000000000 overflows 64 signed bits, so subtracting cannot give its order.
    const long two32 = 4294967296L;
    const Case cases[] = {
        {1, 1 + two32, -1},
        {1 + two32, 1, 1},
        {-two32, 0, -1},
        {3 * two32, 3 * two32, 0},
        {-9000000000000000000L, 9000000000000000000L, -1},
    };
    Dbptr db = open();
    Dbptr span = table(db, "span");
    Tbl *p = pattern({"n"});
    Dbjig *jig = nullptr;
    ASSERT_EQ(dbmake_jig(span, p, &jig), 0);
    // Both sides are made by one jig, so it serves as index jig and search jig alike. The index
    // only borrows it; the jig is freed once, at the end.
    Dbindex index{};
    index.index_jig = jig;
    index.search_jig = jig;
    for (const Case &c : cases) {
        const long ra = add_span(db, "AAK", c.a, 0), rb = add_span(db, "AAK", c.b, 0);
        std::vector<char> ka(static_cast<size_t>(jig->size)), kb(static_cast<size_t>(jig->size));
        dbmake_key(at(span, ra), jig, ka.data());
        dbmake_key(at(span, rb), jig, kb.data());
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(sign(dbcmp_sort(ka.data(), kb.data(), &index)), c.order);
        // dbcmp_psort takes the index first and the keys after it; the other three take the index
        // last.
        EXPECT_EQ(sign(dbcmp_psort(&index, ka.data(), kb.data())), c.order);
        EXPECT_EQ(sign(dbcmp_search(ka.data(), kb.data(), &index)), c.order);
        EXPECT_EQ(sign(dbcmp(ka.data(), kb.data(), &index)), c.order);
    }
    dbfree_jig(jig);
    freetbl(p, nullptr);
}

TEST_F(KeysTest, TextsCompareAsSignedBytesUpToTheirEnd) {
    struct Case {
        const char *a, *b;
        int order;
    };
    // As signed bytes "\xe9" is -23 and sorts before "A" at 65, where unsigned bytes would put it
    // last. "a" (97) follows "B" (66), and a text that is a prefix of another sorts first.
    const Case cases[] = {
        {"AAK", "AAK", 0}, {"AAK", "AAKB", -1}, {"B", "AAAAAA", 1}, {"a", "B", 1}, {"\xe9", "A", -1},
    };
    Dbptr db = open();
    Dbptr arrival = table(db, "arrival");
    Tbl *p = pattern({"sta"});
    Dbjig *jig = nullptr;
    ASSERT_EQ(dbmake_jig(arrival, p, &jig), 0);
    Dbindex index{};
    index.index_jig = jig;
    for (const Case &c : cases) {
        const long ra = add_arrival(db, c.a, 0), rb = add_arrival(db, c.b, 0);
        // Sixteen bytes hold the 8 of the record number and the 8 of the station.
        std::vector<char> ka(16), kb(16);
        dbmake_key(at(arrival, ra), jig, ka.data());
        dbmake_key(at(arrival, rb), jig, kb.data());
        EXPECT_EQ(sign(dbcmp_sort(ka.data(), kb.data(), &index)), c.order) << c.a << " " << c.b;
    }
    dbfree_jig(jig);
    freetbl(p, nullptr);
}

// The intervals [0, 100], [5, 6], [20, 30] of one channel, and searches of
// points and intervals against them.
class EnvelopeTest : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        db = open();
        wfdisc = table(db, "wfdisc");
        // Added out of time order, so that building the index has something to sort: [20, 30] is
        // record 0, [0, 100] record 1, [5, 6] record 2 and the BHE interval record 3.
        add_wfdisc(db, "AAK", "BHZ", 20, 30);
        add_wfdisc(db, "AAK", "BHZ", 0, 100);
        add_wfdisc(db, "AAK", "BHZ", 5, 6);
        // Another channel starts its own run of envelopes.
        add_wfdisc(db, "AAK", "BHE", 1, 2);
        tpattern = pattern({"sta", "chan", "time::endtime"});
        ASSERT_EQ(dbget_index(wfdisc, tpattern, &index), 0) << take_messages();
        // The searched keys come from another database, so that adding
        // them leaves the index alone.
        other = open("other");
        keys = table(other, "wfdisc");
    }
    void TearDown() override {
        freetbl(tpattern, nullptr);
        KeysTest::TearDown();
    }
    Dbptr db{}, wfdisc{}, other{}, keys{};
    Tbl *tpattern = nullptr;
    Dbindex *index = nullptr;
};

TEST_F(EnvelopeTest, SortingOrdersByStartAndEnvelopesRunWithinAChannel) {
    // BHE sorts before BHZ; within BHZ by start.
    EXPECT_EQ(index_records(index), (std::vector<long>{3, 1, 2, 0}));
    // An envelope is the largest end time so far within the channel. BHE has its own 2; BHZ begins
    // with [0, 100], and the ends 6 and 30 that follow do not raise the 100.
    const double envelopes[] = {2, 100, 100, 100};
    // dbkey points past the record number, so stepping back 8 reaches the start of the entry. The
    // envelope follows the record number (8), sta (8), chan (8) and the two times (16), at offset
    // 40.
    for (long i = 0; i < 4; i++) EXPECT_EQ(lg_keys::key_double(dbkey(index, i) - 8, 8 + 8 + 8 + 16), envelopes[i]) << i;
}

TEST_F(EnvelopeTest, APointEqualsByEnvelopeAndTheExactTestKeepsOnlyTheIntervalsHoldingIt) {
    struct Case {
        double time;
        int search[3];  // against [0, 100], [5, 6], [20, 30]
        int exact[3];
    };
    // The search comparison tests a point against an entry's start and envelope, the exact one
    // against its own end. Time 10 lies between the start 5 and envelope 100 of [5, 6], so the
    // search gives 0, but it is past the end 6, so the exact test gives 1.
    const Case cases[] = {
        {10, {0, 0, -1}, {0, 1, -1}},
        {5.5, {0, 0, -1}, {0, 0, -1}},
        {25, {0, 0, 0}, {0, 1, 0}},
        {-1, {-1, -1, -1}, {-1, -1, -1}},
        {101, {1, 1, 1}, {1, 1, 1}},
    };
    Tbl *kpattern = pattern({"sta", "chan", "time"});
    Dbjig *jig = nullptr;
    ASSERT_EQ(dbmake_jig(keys, kpattern, &jig), 0);
    // A copy of the index lets the search jig be replaced without changing the index itself. It
    // shares the original's entries, so it is not freed.
    Dbindex searching = *index;
    searching.search_jig = jig;
    for (const Case &c : cases) {
        const long r = add_wfdisc(other, "AAK", "BHZ", c.time, c.time);
        std::vector<char> key(static_cast<size_t>(jig->size));
        dbmake_key(at(keys, r), jig, key.data());
        SCOPED_TRACE(c.time);
        for (long i = 0; i < 3; i++) {
            // Position 0 is the BHE entry; positions 1 to 3 are the BHZ intervals in the order of
            // the expected columns.
            char *entry = dbkey(index, i + 1) - 8;
            EXPECT_EQ(sign(dbcmp_search(key.data(), entry, &searching)), c.search[i]) << i;
            EXPECT_EQ(sign(dbcmp(key.data(), entry, &searching)), c.exact[i]) << i;
        }
    }
    dbfree_jig(jig);
    freetbl(kpattern, nullptr);
}

TEST_F(EnvelopeTest, AnIntervalEqualsTheIntervalsItOverlaps) {
    struct Case {
        double time, endtime;
        int exact[3];  // against [0, 100], [5, 6], [20, 30]
    };
    // Ends count as part of an interval, so [4, 5] equals [5, 6] by touching it at 5. [7, 19]
    // falls in the gap between the second and third, after one (1) and before the other (-1).
    const Case cases[] = {
        {4, 5, {0, 0, -1}},
        {7, 19, {0, 1, -1}},
        {25, 200, {0, 1, 0}},
        {-10, -1, {-1, -1, -1}},
    };
    Dbjig *jig = nullptr;
    // The pattern is the index's own, but the jig is made for the table that the searched keys are
    // read from.
    ASSERT_EQ(dbmake_jig(keys, tpattern, &jig), 0);
    Dbindex searching = *index;
    searching.search_jig = jig;
    for (const Case &c : cases) {
        const long r = add_wfdisc(other, "AAK", "BHZ", c.time, c.endtime);
        std::vector<char> key(static_cast<size_t>(jig->size));
        dbmake_key(at(keys, r), jig, key.data());
        SCOPED_TRACE(c.time);
        for (long i = 0; i < 3; i++)
            EXPECT_EQ(sign(dbcmp(key.data(), dbkey(index, i + 1) - 8, &searching)), c.exact[i]) << i;
    }
    dbfree_jig(jig);
}

}  // namespace
}  // namespace keystest
