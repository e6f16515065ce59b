// sort_keys: btsort's merge sort with the top of its tree on workers.
// btsort halves a range (the left half n / 2 records), sorts each half the
// same way and merges them, ties to the left.  Here the tree is cut a few
// levels down: each range at the cut is sorted by btsort itself, on a
// worker of its own, and each level above it merges its ranges on workers
// at once, by the same merge.  Every comparison btsort would make is made,
// with the same two keys, in the same order within each range, so the
// entries come out as btsort leaves them whatever the comparison does.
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

// One range of the tree, and the worker that sorts or merges it.
struct RangeWorker {
    const Keys *keys = nullptr;
    char *base = nullptr;
    long n = 0;
    pthread_t thread{};
};

void *sort_range(void *p) {
    auto *w = static_cast<RangeWorker *>(p);
    btsort(w->base, w->n, w->keys->size, w->keys->priv, w->keys->compare);
    return nullptr;
}

// btsort's merge of a range whose two halves are sorted: the left half
// moves aside, and the merge fills the range from the front.
void *merge_range(void *p) {
    auto *w = static_cast<RangeWorker *>(p);
    const Keys &k = *w->keys;
    char *const base = w->base;
    const long n = w->n, half = n / 2, nr = n - half;
    char *const right = k.at(base, half);
    if (k.cmp(k.at(right, -1), right) <= 0) return nullptr;  // already in order
    const size_t bytes = static_cast<size_t>(k.size);
    char *const spare = static_cast<char *>(lg_malloc(static_cast<size_t>(half) * bytes, "sort_keys"));
    std::memcpy(spare, base, static_cast<size_t>(half) * bytes);
    long i = 0, j = 0, o = 0;
    while (i < half && j < nr) {
        if (k.cmp(k.at(right, j), k.at(spare, i)) < 0) {
            std::memcpy(k.at(base, o++), k.at(right, j++), bytes);
        } else {
            std::memcpy(k.at(base, o++), k.at(spare, i++), bytes);
        }
    }
    if (i < half) std::memcpy(k.at(base, o), k.at(spare, i), static_cast<size_t>(half - i) * bytes);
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
    if (depth == 0) {
        btsort(base, n, size, priv, compare);
        return true;
    }
    auto keys = std::make_unique<Keys>(Keys{size, priv, compare});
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
