// sort_keys: btsort's merge sort with the top of its tree on workers.
// btsort halves a range (the left half n / 2 records), sorts each half the
// same way and merges them, ties to the left, and sorts a range of 12 or
// fewer by insertion.  Here the same sort, step for step, copies a key of
// a common size inline rather than through a call; and the tree is cut a
// few levels down: each range at the cut is sorted on a worker of its
// own, and each level above it merges its ranges on workers at once.
// Every comparison btsort would make is made, with the same two keys, in
// the same order within each range, so the entries come out as btsort
// leaves them whatever the comparison does.
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "keys/key_workers.h"
#include "p_host.h"
#include "views/p_views.h"
#include "views/run_workers.h"

namespace lg_keys {

namespace {

using Compare = int (*)(void *, const void *, const void *);

// btsort sorts a range of this many records or fewer by insertion rather
// than halving it: the cut lies above every such range.
constexpr long kInsertionRun = 12;

struct Keys {
    long size;
    void *priv;
    Compare compare;
    char *at(char *base, long i) const { return base + i * size; }
    int cmp(const char *a, const char *b) const { return compare(priv, a, b); }
};

// btsort's sort, step for step (the same comparisons of the same keys in
// the same order), with the copies of a key of Words 8-byte words made
// inline; Words 0 copies size bytes by memcpy.
template <long Words>
struct Sorter {
    const Keys &k;
    char *spare;  // room for ceil(n / 2) keys of the largest range

    size_t bytes() const { return Words ? static_cast<size_t>(Words * 8) : static_cast<size_t>(k.size); }
    void copy(char *dst, const char *src) const { std::memcpy(dst, src, bytes()); }

    // Short runs: insertion, moving a key only past strictly greater ones.
    void insertion(char *base, long n) const {
        for (long i = 1; i < n; i++) {
            if (k.cmp(k.at(base, i - 1), k.at(base, i)) <= 0) continue;
            copy(spare, k.at(base, i));
            long j = i;
            while (j > 0 && k.cmp(k.at(base, j - 1), spare) > 0) j--;
            std::memmove(k.at(base, j + 1), k.at(base, j), static_cast<size_t>(i - j) * bytes());
            copy(k.at(base, j), spare);
        }
    }

    // The halves of a range, each sorted, merged: the left half moves
    // aside and the merge fills the range from the front, ties to the left.
    void merge(char *base, long n) const {
        const long half = n / 2, nr = n - half;
        char *const right = k.at(base, half);
        if (k.cmp(k.at(right, -1), right) <= 0) return;  // already in order
        std::memcpy(spare, base, static_cast<size_t>(half) * bytes());
        long i = 0, j = 0, o = 0;
        while (i < half && j < nr) {
            if (k.cmp(k.at(right, j), k.at(spare, i)) < 0) {
                copy(k.at(base, o++), k.at(right, j++));
            } else {
                copy(k.at(base, o++), k.at(spare, i++));
            }
        }
        if (i < half) std::memcpy(k.at(base, o), k.at(spare, i), static_cast<size_t>(half - i) * bytes());
    }

    void sort(char *base, long n) const {
        if (n <= kInsertionRun) {
            insertion(base, n);
            return;
        }
        sort(base, n / 2);
        sort(k.at(base, n / 2), n - n / 2);
        merge(base, n);
    }
};

// Runs f with the Sorter for the keys' size.
template <class F>
void with_sorter(const Keys &k, char *spare, F &&f) {
    switch (k.size) {
    case 16:
        f(Sorter<2>{k, spare});
        return;
    case 24:
        f(Sorter<3>{k, spare});
        return;
    case 32:
        f(Sorter<4>{k, spare});
        return;
    case 40:
        f(Sorter<5>{k, spare});
        return;
    case 48:
        f(Sorter<6>{k, spare});
        return;
    default:
        f(Sorter<0>{k, spare});
        return;
    }
}

char *spare_for(const Keys &k, long n) {
    return static_cast<char *>(lg_malloc(static_cast<size_t>((n + 1) / 2) * static_cast<size_t>(k.size), "sort_keys"));
}

// One range of the tree, and the worker that sorts or merges it.
struct RangeWorker {
    const Keys *keys = nullptr;
    char *base = nullptr;
    long n = 0;
    pthread_t thread{};
};

void *sort_range(void *p) {
    auto *w = static_cast<RangeWorker *>(p);
    char *spare = spare_for(*w->keys, w->n);
    with_sorter(*w->keys, spare, [&](const auto &s) { s.sort(w->base, w->n); });
    std::free(spare);
    return nullptr;
}

void *merge_range(void *p) {
    auto *w = static_cast<RangeWorker *>(p);
    char *spare = spare_for(*w->keys, w->n);
    with_sorter(*w->keys, spare, [&](const auto &s) { s.merge(w->base, w->n); });
    std::free(spare);
    return nullptr;
}

// The levels of the tree down to the cut, each range as btsort halves it.
std::vector<std::vector<RangeWorker>> tree(const Keys *keys, char *base, long n, long depth) {
    std::vector<std::vector<RangeWorker>> levels(static_cast<size_t>(depth + 1));
    levels[0].push_back(RangeWorker{keys, base, n, {}});
    for (long d = 0; d < depth; d++) {
        for (const RangeWorker &r : levels[static_cast<size_t>(d)]) {
            const long half = r.n / 2;
            levels[static_cast<size_t>(d + 1)].push_back(RangeWorker{keys, r.base, half, {}});
            levels[static_cast<size_t>(d + 1)].push_back(RangeWorker{keys, keys->at(r.base, half), r.n - half, {}});
        }
    }
    return levels;
}

}  // namespace

bool sort_keys(char *base, long n, long size, void *priv, Compare compare) {
    // As many ranges at the cut as workers, a power of two, each of
    // least_sort keys or more; every range above the cut (its shortest
    // n >> d records) one that btsort halves, not one it sorts by insertion.
    const long workers = lg_views::max_workers();
    const long least = key_work_sizes.least_sort > 0 ? key_work_sizes.least_sort : 1;
    long depth = 0;
    while ((1L << depth) < workers && (n >> (depth + 1)) >= least && (n >> depth) > kInsertionRun) depth++;
    auto keys = std::make_unique<Keys>(Keys{size, priv, compare});
    if (depth == 0) {
        if (n < 2 || size <= 0) return true;
        RangeWorker whole{keys.get(), base, n, {}};
        sort_range(&whole);
        return true;
    }
    auto levels = std::make_unique<std::vector<std::vector<RangeWorker>>>(tree(keys.get(), base, n, depth));
    bool finished = lg_views::run_workers(levels->back(), sort_range, "dbcreate_index", "index sort");
    for (long d = depth - 1; finished && d >= 0; d--)
        finished = lg_views::run_workers((*levels)[static_cast<size_t>(d)], merge_range, "dbcreate_index",
                                         "index sort");
    if (!finished) {
        // A worker that could not be waited for may still be sorting with
        // its range's plan.
        lg_views::keep_for_good(std::move(keys));
        lg_views::keep_for_good(std::move(levels));
        return false;
    }
    return true;
}

}  // namespace lg_keys
