// A key comparison that prints what it compares on standard error: it can
// take the place of the search comparison to see why a search finds what
// it finds.
#include <climits>
#include <cstdio>

#include "keys/p_sort.h"
#include "p_db.h"

using lg_keys::key_double;
using lg_keys::key_long;
using lg_keys::sign_of;

namespace {

// Both ends count as inside, so ranges that only touch are treated as overlapping. A NaN in any
// argument makes the test false.
bool within(double x, double s, double v) { return s <= x && x <= v; }

}  // namespace

// The return value follows the usual comparator contract: negative, zero or positive as key1 sorts
// before, matches or sorts after key2. key1 must be laid out by the search jig and key2 by the
// index jig, since each is read at its own jig's offsets.
extern "C" int dbcmp_debug_search(char *key1, char *key2, void *vindex) {
    const Dbindex *dbindex = static_cast<const Dbindex *>(vindex);
    const Dbjig *search = dbindex->search_jig, *index = dbindex->index_jig;
    // The record numbers at offset 0 are printed for the trace only; they take no part in the
    // result.
    std::fprintf(stderr, "Records #%5ld\t\t%5ld\n", key_long(key1, 0), key_long(key2, 0));
    // The search jig sets how many elements are compared, so a search on the first two elements of
    // a longer index ignores the rest. With no elements at all, every key matches.
    long n = search->key_element ? search->key_element->count : 0;
    for (long i = 0; i < n; i++) {
        const Dbkey_element *e1 = lg_keys::element(search, i), *e2 = lg_keys::element(index, i);
        const long d1 = e1->disp, d2 = e2->disp;
        long result;
        if (e1->type == lg_keys::kInteger && e2->type == lg_keys::kInteger) {
            long a = key_long(key1, d1), b = key_long(key2, d2);
            std::fprintf(stderr, "\t%10ld\t\t%10ld\n", a, b);
            result = a - b;
        } else if (e1->type == lg_keys::kInteger && e2->type == lg_keys::kIntegerRange) {
            // A range takes three 8-byte values. The first and third bound the test, and the
            // middle one is only printed.
            long a = key_long(key1, d1), s = key_long(key2, d2), v = key_long(key2, d2 + 16);
            std::fprintf(stderr, "\t%10ld\t\t%10ld:%10ld:%10ld\n", a, s, key_long(key2, d2 + 8), v);
            // Against 5:6:9, a value of 7 gives 0 because 5 <= 7 <= 9, though it exceeds the
            // middle 6. A value of 3 gives 3 - 5 = -2, and 12 gives 7.
            result = s <= a && a <= v ? 0 : a - s;
        } else if (e1->type == lg_keys::kReal && e2->type == lg_keys::kReal) {
            double a = key_double(key1, d1), b = key_double(key2, d2);
            std::fprintf(stderr, "\t%10.1f\t\t%10.1f\n", a, b);
            result = sign_of(a, b);
        } else if (e1->type == lg_keys::kReal && e2->type == lg_keys::kRealRange) {
            double a = key_double(key1, d1), s = key_double(key2, d2), v = key_double(key2, d2 + 16);
            std::fprintf(stderr, "\t%10.1f\t\t%10.1f:%10.1f:%10.1f\n", a, s, key_double(key2, d2 + 8), v);
            result = within(a, s, v) ? 0 : sign_of(a, s);
        } else if (e1->type == lg_keys::kRealRange && e2->type == lg_keys::kRealRange) {
            double s1 = key_double(key1, d1), v1 = key_double(key1, d1 + 16);
            double s2 = key_double(key2, d2), v2 = key_double(key2, d2 + 16);
            std::fprintf(stderr, "\t%10.1f:%10.1f:%10.1f\t\t%10.1f:%10.1f:%10.1f\n", s1, key_double(key1, d1 + 8),
                         v1, s2, key_double(key2, d2 + 8), v2);
            // Two ranges overlap exactly when one of them starts inside the other, so both
            // directions are tested. For 1 to 4 against 3 to 8, the start 1 is outside the second
            // range but 3 lies inside the first, giving 0. Disjoint ranges are ordered by their
            // starts.
            result = within(s1, s2, v2) || within(s2, s1, v1) ? 0 : sign_of(s1, s2);
        } else if (e1->type == lg_keys::kRealRange && e2->type == lg_keys::kReal) {
            double s = key_double(key1, d1), v = key_double(key1, d1 + 16), b = key_double(key2, d2);
            std::fprintf(stderr, "\t%10.1f:%10.1f:%10.1f\t\t%10.1f\n", s, key_double(key1, d1 + 8), v, b);
            result = within(b, s, v) ? 0 : sign_of(s, b);
        } else if (e1->type == lg_keys::kIntegerRange && e2->type == lg_keys::kIntegerRange) {
            long s1 = key_long(key1, d1), v1 = key_long(key1, d1 + 16);
            long s2 = key_long(key2, d2), v2 = key_long(key2, d2 + 16);
            std::fprintf(stderr, "\t%10ld:%10ld:%10ld\t\t%10ld:%10ld:%10ld\n", s1, key_long(key1, d1 + 8), v1, s2,
                         key_long(key2, d2 + 8), v2);
            // The same overlap rule in integers: 1 to 4 against 6 to 8 shares nothing, so the
            // result is 1 - 6 = -5.
            result = (s2 <= s1 && s1 <= v2) || (s1 <= s2 && s2 <= v1) ? 0 : s1 - s2;
        } else if (e1->type == lg_keys::kIntegerRange && e2->type == lg_keys::kInteger) {
            long s = key_long(key1, d1), v = key_long(key1, d1 + 16), b = key_long(key2, d2);
            std::fprintf(stderr, "\t%10ld:%10ld:%10ld\t\t%10ld\n", s, key_long(key1, d1 + 8), v, b);
            // Here the search key holds the range: 5 to 9 gives 0 for an index value of 7, -7 for
            // 12 and 2 for 3.
            result = s <= b && b <= v ? 0 : s - b;
        } else if (e1->type == lg_keys::kString && e2->type == lg_keys::kString) {
            std::fprintf(stderr, "\t%-10s\t\t%-10s\n", key1 + d1, key2 + d2);
            // The length handed to the text comparison is the search element's size, not the index
            // element's.
            result = lg_keys::compare_text(key1 + d1, key2 + d2, e1->size);
        } else {
            // As in the comparators: a jig holds no element of another type.
            elog_die(0, "Bad data type in dbkeycmp\n");
        }
        // The first element that differs decides the order, so later elements are neither compared
        // nor printed.
        if (result != 0) {
            std::fprintf(stderr, "\tResult = %ld\n", result);
            // Differences of 64-bit values keep their sign in an int.
            return result > 0 ? (result > INT_MAX ? INT_MAX : static_cast<int>(result))
                              : (result < INT_MIN ? INT_MIN : static_cast<int>(result));
        }
    }
    // Reached only when no element gave a difference.
    std::fprintf(stderr, "Match!!\n");
    return 0;
}
