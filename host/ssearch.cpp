// ssearch: bisection of sorted fixed-size records for a key, giving the
// stretch of equal records or, when there is none, the place to insert.
#include "p_host.h"

extern "C" {

int ssearch(const void *key, long keysize, const void *base, long n, int unique,
            int (*compare)(const void *key, const void *record, void *priv),
            void *priv, long *first, long *last) {
    // A key is laid out as a record, so keysize is also the records' stride.
    const char *records = static_cast<const char *>(base);
    auto record = [&](long i) { return records + i * keysize; };

    long lo = 0, hi = n > 0 ? n : 0;  // the answer lies in [lo, hi]
    if (unique) {
        // Any equal record will do: stop at the first one bisection meets.
        while (lo < hi) {
            long mid = lo + (hi - lo) / 2;
            int c = compare(key, record(mid), priv);
            if (c == 0) {
                if (first) *first = mid;
                if (last) *last = mid;
                return 1;
            }
            if (c < 0) hi = mid;
            else lo = mid + 1;
        }
        if (first) *first = lo;
        if (last) *last = lo - 1;
        return 0;
    }

    // Lower bound: the first record not below the key.
    while (lo < hi) {
        long mid = lo + (hi - lo) / 2;
        if (compare(key, record(mid), priv) > 0) lo = mid + 1;
        else hi = mid;
    }
    long begin = lo;
    // Upper bound: the first record above the key, searched from begin on.
    hi = n > 0 ? n : 0;
    while (lo < hi) {
        long mid = lo + (hi - lo) / 2;
        if (compare(key, record(mid), priv) >= 0) lo = mid + 1;
        else hi = mid;
    }
    if (first) *first = begin;
    if (last) *last = lo - 1;
    return lo > begin ? 1 : 0;
}

}  // extern "C"
