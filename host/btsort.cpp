// btsort: a stable sort of fixed-size records in place.  A merge sort, so
// that records that compare equal keep the order they came in.
#include <cstdlib>
#include <cstring>

#include "p_host.h"

namespace {

using Compare = int (*)(void *, const void *, const void *);

struct Sort {
    long size;
    void *priv;
    Compare compare;
    char *spare;  // room for ceil(n / 2) records

    char *at(char *base, long i) const { return base + i * size; }
    int cmp(const char *a, const char *b) const { return compare(priv, a, b); }

    // Short runs: insertion, moving a record only past strictly greater ones.
    void insertion(char *base, long n) const {
        for (long i = 1; i < n; i++) {
            if (cmp(at(base, i - 1), at(base, i)) <= 0) continue;
            std::memcpy(spare, at(base, i), static_cast<size_t>(size));
            long j = i;
            while (j > 0 && cmp(at(base, j - 1), spare) > 0) j--;
            std::memmove(at(base, j + 1), at(base, j), static_cast<size_t>((i - j) * size));
            std::memcpy(at(base, j), spare, static_cast<size_t>(size));
        }
    }

    void merge_sort(char *base, long n) const {
        if (n <= 12) {
            insertion(base, n);
            return;
        }
        long half = n / 2;
        char *right = at(base, half);
        merge_sort(base, half);
        merge_sort(right, n - half);
        if (cmp(at(right, -1), right) <= 0) return;  // already in order

        // The left half moves aside; the merge then fills base from the
        // front and never overtakes the right half's unread records.
        std::memcpy(spare, base, static_cast<size_t>(half * size));
        long i = 0, j = 0, k = 0, nr = n - half;
        while (i < half && j < nr) {
            // Ties take the left record first: that is the stability.
            if (cmp(at(right, j), at(spare, i)) < 0) {
                std::memcpy(at(base, k++), at(right, j++), static_cast<size_t>(size));
            } else {
                std::memcpy(at(base, k++), at(spare, i++), static_cast<size_t>(size));
            }
        }
        if (i < half) std::memcpy(at(base, k), at(spare, i), static_cast<size_t>((half - i) * size));
    }
};

}  // namespace

extern "C" {

void btsort(void *base, long n, long size, void *priv,
            int (*compare)(void *priv, const void *a, const void *b)) {
    if (!base || n < 2 || size <= 0) return;
    long spare_records = (n + 1) / 2;
    Sort s{size, priv, compare,
           static_cast<char *>(lg_malloc(static_cast<size_t>(spare_records * size), "btsort"))};
    s.merge_sort(static_cast<char *>(base), n);
    std::free(s.spare);
}

}  // extern "C"
