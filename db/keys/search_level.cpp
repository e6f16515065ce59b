// The upper level of an index's search (search_level.h): its depth, its
// making from the entries in the bisection's order, and its lazy making
// under one lock when several threads search an index at once.
#include "keys/search_level.h"

#include <cstdlib>
#include <mutex>

namespace lg_keys {

namespace {

// A level is made for indexes of at least this many entries, and stops
// where the bisection has this many entries left to look at.
constexpr long kLevelEntries = 1024;
constexpr long kLeafEntries = 16;
constexpr int kMaxDepth = 26;

// Fills node k, for the interval [lo, hi) the bisection looks at after d
// steps, and the nodes below it: left, node, right, so that the entries
// are read in index order.
void fill(SearchLevel *level, const char *base, long k, long lo, long hi, int d) {
    if (d >= level->depth || lo >= hi) return;
    const long mid = lo + (hi - lo) / 2;
    fill(level, base, 2 * k, lo, mid, d + 1);
    std::memcpy(level->nodes + k * level->size, base + mid * level->size, static_cast<size_t>(level->size));
    fill(level, base, 2 * k + 1, mid + 1, hi, d + 1);
}

std::mutex &making() {
    static std::mutex lock;
    return lock;
}

SearchLevel *load(const Dbindex *dbindex, int order) {
    return static_cast<SearchLevel *>(__atomic_load_n(&dbindex->search_level, order));
}

}  // namespace

int search_level_depth(long n) {
    if (n < kLevelEntries) return 0;
    int depth = 0;
    while (depth < kMaxDepth && (n >> (depth + 1)) >= kLeafEntries) depth++;
    return depth;
}

SearchLevel *make_search_level(const Dbindex *dbindex, int depth) {
    const Tbl *entries = dbindex->index;
    auto *level = new SearchLevel;
    level->entries = entries;
    level->data = entries->data;
    level->count = entries->count;
    level->size = entries->size;
    level->depth = depth;
    // Cache-line aligned, so that the nodes of one step share lines as
    // they can.
    const size_t bytes = ((static_cast<size_t>(1) << depth) * static_cast<size_t>(entries->size) + 63) / 64 * 64;
    level->nodes = static_cast<char *>(std::aligned_alloc(64, bytes));
    if (!level->nodes) elog_out_of_memory(__FILE__, __LINE__, __func__, bytes, "search level");
    fill(level, entries->data, 1, 0, entries->count, 0);
    return level;
}

void free_search_level(SearchLevel *level) {
    if (!level) return;
    std::free(level->nodes);
    delete level;
}

const SearchLevel *search_level_of(Dbindex *dbindex) {
    const SearchLevel *level = load(dbindex, __ATOMIC_ACQUIRE);
    if (!level) {
        if (!dbindex->index) return nullptr;
        const int depth = search_level_depth(dbindex->index->count);
        if (depth == 0) return nullptr;
        std::lock_guard<std::mutex> hold(making());
        level = load(dbindex, __ATOMIC_ACQUIRE);
        if (!level) {
            SearchLevel *made = make_search_level(dbindex, depth);
            __atomic_store_n(&dbindex->search_level, static_cast<void *>(made), __ATOMIC_RELEASE);
            level = made;
        }
    }
    return level_fits(level, dbindex) ? level : nullptr;
}

void drop_search_level(Dbindex *dbindex) {
    if (!dbindex) return;
    free_search_level(load(dbindex, __ATOMIC_ACQUIRE));
    __atomic_store_n(&dbindex->search_level, static_cast<void *>(nullptr), __ATOMIC_RELEASE);
}

}  // namespace lg_keys
