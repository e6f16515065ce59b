// btsort and ssearch: the stable record sort and the bisection that finds
// stretches of equal records or the place a key would go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "lg/host.h"

namespace {

// An odd-sized record, so that nothing leans on alignment or on a size of 8.
struct Item {
    int key;
    // Holds the position before sorting, so records with equal keys can still be told apart and
    // their order checked afterwards.
    int seq;
    // Compared after the sort to show that whole records move, not just the two ints.
    char pad[3];
};

// The private pointer comes first here, while search_cmp takes it last. Only key decides, so
// records with equal keys return 0 and their order is left to the sort. A null priv turns the call
// counter off.
int by_key(void *priv, const void *a, const void *b) {
    if (priv) ++*static_cast<long *>(priv);
    int x = static_cast<const Item *>(a)->key, y = static_cast<const Item *>(b)->key;
    // Comparing instead of subtracting keeps the sign right even where x - y would overflow an
    // int.
    return x < y ? -1 : x > y ? 1 : 0;
}

// Keys fall in 0 to distinct - 1, so distinct must be at least 1. The same seed repeats the same
// keys, which makes a failing size reproducible.
std::vector<Item> random_items(size_t n, int distinct, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> key(0, distinct - 1);
    std::vector<Item> v(n);
    for (size_t i = 0; i < n; i++) v[i] = Item{key(gen), static_cast<int>(i), {'a', 'b', 'c'}};
    return v;
}

TEST(Btsort, StableAndInOrderForManySizes) {
    for (size_t n : {0u, 1u, 2u, 3u, 12u, 13u, 25u, 100u, 1000u, 4097u}) {
        // One distinct key makes the whole array a tie, so the result must equal the input; three
        // give long ties; a million leaves few or none.
        for (int distinct : {1, 3, 1000000}) {
            std::vector<Item> v = random_items(n, distinct, static_cast<unsigned>(n * 31 + distinct));
            std::vector<Item> want = v;
            // Only one stable order exists for a given input, so the standard library's result can
            // be compared record by record, seq included.
            std::stable_sort(want.begin(), want.end(), [](const Item &a, const Item &b) { return a.key < b.key; });
            long calls = 0;
            btsort(v.data(), static_cast<long>(n), sizeof(Item), &calls, by_key);
            for (size_t i = 0; i < n; i++) {
                ASSERT_EQ(v[i].key, want[i].key) << "n=" << n << " distinct=" << distinct << " at " << i;
                ASSERT_EQ(v[i].seq, want[i].seq) << "n=" << n << " distinct=" << distinct << " at " << i;
                ASSERT_EQ(std::memcmp(v[i].pad, "abc", 3), 0);
            }
            // With no record or just one there is nothing to compare, so a count of zero is right
            // there.
            if (n > 1) {
                EXPECT_GT(calls, 0);  // the private argument reaches the comparison
            }
        }
    }
}

TEST(Btsort, SortedAndReversedInput) {
    std::vector<Item> up(500), down(500);
    for (int i = 0; i < 500; i++) {
        // Keys come in pairs, 0, 0, 1, 1 up to 249, 249, already in order. A stable sort must
        // leave each record where it is, which the seq check below relies on.
        up[static_cast<size_t>(i)] = Item{i / 2, i, {}};
        // Keys fall in pairs: i = 0 and 1 give 249, i = 2 and 3 give 248. A plain reversal would
        // sort the keys but swap the members of each pair.
        down[static_cast<size_t>(i)] = Item{(499 - i) / 2, i, {}};
    }
    btsort(up.data(), 500, sizeof(Item), nullptr, by_key);
    btsort(down.data(), 500, sizeof(Item), nullptr, by_key);
    for (int i = 0; i < 500; i++) {
        EXPECT_EQ(up[static_cast<size_t>(i)].seq, i);
        EXPECT_EQ(down[static_cast<size_t>(i)].key, i / 2);
    }
    // Equal keys of the reversed input kept their order: seq rises in pairs.
    for (size_t i = 0; i + 1 < 500; i += 2) EXPECT_LT(down[i].seq, down[i + 1].seq);
}

// The key of ssearch is laid out as a record; compare(key, record, private).
int search_cmp(const void *key, const void *record, void *priv) {
    if (priv) ++*static_cast<long *>(priv);
    int x = *static_cast<const int *>(key), y = *static_cast<const int *>(record);
    return x < y ? -1 : x > y ? 1 : 0;
}

// When the key is present, first and last are the inclusive ends of its stretch. When it is
// absent, first is the place where it would be inserted and last is first - 1, so last - first + 1
// counts the matches either way: key 4 in mixed gives 4 and 3, hence 0.
struct SearchCase {
    std::vector<int> records;
    int key;
    int found;
    long first, last;
};

TEST(Ssearch, StretchesAndInsertionPlaces) {
    const std::vector<int> mixed = {1, 3, 3, 3, 5, 7, 7, 9};
    const std::vector<int> same = {2, 2, 2, 2, 2};
    const SearchCase cases[] = {
        {{}, 4, 0, 0, -1},  // empty
        {mixed, 0, 0, 0, -1},  // before everything
        {mixed, 10, 0, 8, 7},  // after everything
        {mixed, 4, 0, 4, 3},
        {mixed, 6, 0, 5, 4},
        {mixed, 1, 1, 0, 0},  // first record
        {mixed, 9, 1, 7, 7},  // last record
        {mixed, 3, 1, 1, 3},
        {mixed, 7, 1, 5, 6},
        {mixed, 5, 1, 4, 4},
        {same, 2, 1, 0, 4},  // all equal
        {same, 1, 0, 0, -1},
        {same, 3, 0, 5, 4},
        {{8}, 8, 1, 0, 0},
        {{8}, 9, 0, 1, 0},
    };
    for (const SearchCase &c : cases) {
        // The value -99 matches no expected result, so an output that ssearch left unwritten shows
        // up as a failure.
        long first = -99, last = -99, calls = 0;
        int r = ssearch(&c.key, sizeof(int), c.records.data(), static_cast<long>(c.records.size()), 0, search_cmp,
                        &calls, &first, &last);
        // Only the sign of the result is relied on: positive for found, zero for absent, and a
        // negative value fails the next check.
        EXPECT_EQ(r > 0, c.found == 1) << "key " << c.key;
        EXPECT_GE(r, 0);
        EXPECT_EQ(first, c.first) << "key " << c.key;
        EXPECT_EQ(last, c.last) << "key " << c.key;
        if (!c.records.empty()) {
            EXPECT_GT(calls, 0);
        }
    }
}

TEST(Ssearch, UniqueSettlesForOneEqualRecord) {
    const std::vector<int> mixed = {1, 3, 3, 3, 5, 7, 7, 9};
    const std::vector<int> same(101, 2);
    for (const std::vector<int> *v : {&mixed, &same}) {
        // Keys 0 to 10 reach before, between, on and after the records of mixed; in same only key
        // 2 is present.
        for (int key = 0; key <= 10; key++) {
            long first = -99, last = -99;
            long n = static_cast<long>(v->size());
            int r = ssearch(&key, sizeof(int), v->data(), n, 1, search_cmp, nullptr, &first, &last);
            bool present = std::find(v->begin(), v->end(), key) != v->end();
            ASSERT_EQ(r > 0, present) << key;
            if (present) {
                // Which of the equal records is reported is left open, so the test asks only for a
                // single index inside the table that holds the key.
                EXPECT_EQ(first, last);
                ASSERT_GE(first, 0);
                ASSERT_LT(first, n);
                EXPECT_EQ((*v)[static_cast<size_t>(first)], key);
            } else {
                // For an absent key the flag makes no difference: the insertion place is still the
                // lower bound.
                EXPECT_EQ(first, std::lower_bound(v->begin(), v->end(), key) - v->begin()) << key;
                EXPECT_EQ(last, first - 1);
            }
        }
    }
    // Bisection, not a scan: a long stretch of equal records costs a few
    // comparisons when one found record suffices.
    std::vector<int> big(1 << 16, 5);
    long first, last, calls = 0;
    int five = 5;
    EXPECT_GT(ssearch(&five, sizeof(int), big.data(), static_cast<long>(big.size()), 1, search_cmp, &calls, &first,
                      &last),
              0);
    // Halving 65536 records down to one takes 16 steps, so 20 leaves a little room while ruling
    // out a walk along the stretch.
    EXPECT_LE(calls, 20);
}

TEST(Ssearch, AgreesWithBoundsOnRandomTables) {
    std::mt19937 gen(7);
    for (int round = 0; round < 200; round++) {
        // At most 60 values drawn from only 21 make repeats common, and a length of 0 brings in
        // the empty table.
        std::uniform_int_distribution<int> len(0, 60), val(0, 20);
        std::vector<int> v(static_cast<size_t>(len(gen)));
        for (int &x : v) x = val(gen);
        std::sort(v.begin(), v.end());
        // The keys -1 and 21 lie just outside the values drawn, so both ends are tried in each
        // round.
        for (int key = -1; key <= 21; key++) {
            long first, last;
            int r = ssearch(&key, sizeof(int), v.data(), static_cast<long>(v.size()), 0, search_cmp, nullptr, &first,
                            &last);
            long lo = std::lower_bound(v.begin(), v.end(), key) - v.begin();
            // The standard bounds are half open, hence hi - 1 for the inclusive last. For an
            // absent key hi equals lo, and this becomes first - 1.
            long hi = std::upper_bound(v.begin(), v.end(), key) - v.begin();
            ASSERT_EQ(r > 0, hi > lo);
            ASSERT_EQ(first, lo);
            ASSERT_EQ(last, hi - 1);
        }
    }
}

TEST(Ssearch, RecordsWiderThanAnInt) {
    // Records are keysize bytes apart; the comparison sees whole records.
    Item items[] = {{1, 0, {}}, {4, 1, {}}, {4, 2, {}}, {6, 3, {}}};
    Item key{4, -1, {}};
    long first, last;
    // The lambda puts the arguments in the order by_key wants. It captures nothing, so it converts
    // to a plain function pointer.
    int r = ssearch(&key, sizeof(Item), items, 4, 0,
                    [](const void *k, const void *rec, void *) { return by_key(nullptr, k, rec); }, nullptr, &first,
                    &last);
    EXPECT_GT(r, 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
}

}  // namespace
