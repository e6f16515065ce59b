// The key comparisons: the sort order of an index, the bisection test of a
// searched key against an entry (ranges by their envelope), the exact test
// (ranges by their end), and the envelopes of a sorted index.
#include "keys/p_sort.h"
#include "keys/search_level.h"

namespace {

using namespace lg_keys;

template <typename T>
int sign(T a, T b) {
    return (a > b) - (a < b);
}

// dbmake_jig gives elements no other types (it refuses a component that has
// no key form), so another type means the key was never laid out by a jig.
[[noreturn]] void bad_type() { elog_die(0, "Bad data type in dbkeycmp\n"); }

// The plain rules, and ranges by their start: the sort order.
inline int compare_sorted(const Dbkey_element *e, const char *k1, const char *k2) {
    switch (e->type) {
    case kInteger:
    case kIntegerRange:
        return sign(key_long(k1, e->disp), key_long(k2, e->disp));
    case kReal:
    case kRealRange:
        return sign(key_double(k1, e->disp), key_double(k2, e->disp));
    case kString:
        return compare_text(k1 + e->disp, k2 + e->disp, e->size);
    default:
        bad_type();
    }
}

// A point or interval of the searched key, and an entry's interval (its
// start and either envelope or end), as numbers of one kind.
template <typename T>
struct Span {
    T start, end;
};

// Searched point v against an entry's [start, limit].
template <typename T>
int point_in(T v, Span<T> entry, bool *inside) {
    *inside = entry.start <= v && v <= entry.end;
    return *inside ? 0 : sign(v, entry.start);
}

// Searched [s, e] against an entry's [start, limit] and its real end: equal
// when s lies in [start, limit] or the entry starts inside [s, e].
template <typename T>
int range_in(Span<T> key, Span<T> entry, bool *inside) {
    *inside = (entry.start <= key.start && key.start <= entry.end) ||
              (key.start <= entry.start && entry.start <= key.end);
    return *inside ? 0 : sign(key.start, entry.start);
}

// Searched [s, e] against an entry point p.
template <typename T>
int range_around(Span<T> key, T p, bool *inside) {
    *inside = key.start <= p && p <= key.end;
    return *inside ? 0 : sign(key.start, p);
}

// A number of either kind read as a double.
double as_double(const char *key, long disp, bool integer) {
    return integer ? static_cast<double>(key_long(key, disp)) : key_double(key, disp);
}

// One element of the searched key against one of the entry.  limit_slot
// is 16 for the envelope (bisection) and 8 for the end (the exact test).
// *inside is set when a range test found the two equal.
int compare_search(const Dbkey_element *se, const char *skey, const Dbkey_element *ie, const char *ikey,
                   long limit_slot, bool *inside) {
    *inside = false;
    const long st = se->type, it = ie->type;
    const bool srange = is_range(st), irange = is_range(it);
    if (!srange && !irange) {
        if (st == kInteger && it == kInteger) return sign(key_long(skey, se->disp), key_long(ikey, ie->disp));
        if ((st == kInteger || st == kReal) && (it == kInteger || it == kReal))
            return sign(as_double(skey, se->disp, st == kInteger), as_double(ikey, ie->disp, it == kInteger));
        if (st != kString && st != kInteger && st != kReal) bad_type();
        if (it != kString && it != kInteger && it != kReal) bad_type();
        // The two tables' fields may differ in width: each text ends within
        // its own slot, so the narrower slot bounds the comparison.
        return compare_text(skey + se->disp, ikey + ie->disp, se->size < ie->size ? se->size : ie->size);
    }
    if (st != kInteger && st != kReal && !srange) bad_type();
    if (it != kInteger && it != kReal && !irange) bad_type();
    if (st == kString || it == kString) bad_type();

    const bool integers = (st == kInteger || st == kIntegerRange) && (it == kInteger || it == kIntegerRange);
    if (integers) {
        if (!srange) {
            const Span<int64_t> entry{key_long(ikey, ie->disp), key_long(ikey, ie->disp + limit_slot)};
            return point_in(key_long(skey, se->disp), entry, inside);
        }
        const Span<int64_t> key{key_long(skey, se->disp), key_long(skey, se->disp + 8)};
        if (!irange) return range_around(key, key_long(ikey, ie->disp), inside);
        const Span<int64_t> entry{key_long(ikey, ie->disp), key_long(ikey, ie->disp + limit_slot)};
        return range_in(key, entry, inside);
    }
    const bool sint = st == kInteger || st == kIntegerRange, iint = it == kInteger || it == kIntegerRange;
    if (!srange) {
        const Span<double> entry{as_double(ikey, ie->disp, iint), as_double(ikey, ie->disp + limit_slot, iint)};
        return point_in(as_double(skey, se->disp, sint), entry, inside);
    }
    const Span<double> key{as_double(skey, se->disp, sint), as_double(skey, se->disp + 8, sint)};
    if (!irange) return range_around(key, as_double(ikey, ie->disp, iint), inside);
    const Span<double> entry{as_double(ikey, ie->disp, iint), as_double(ikey, ie->disp + limit_slot, iint)};
    return range_in(key, entry, inside);
}

// The elements of both jigs in step.  In bisection a range found equal
// decides at once; in the exact test it passes on to the next element.
int walk_search(const char *skey, const char *ikey, const Dbindex *dbindex, bool bisection) {
    const Dbjig *sj = dbindex->search_jig ? dbindex->search_jig : dbindex->index_jig;
    const Dbjig *ij = dbindex->index_jig;
    long n = maxtbl(sj->key_element);
    if (maxtbl(ij->key_element) < n) n = maxtbl(ij->key_element);
    const long limit_slot = bisection ? 16 : 8;
    for (long i = 0; i < n; i++) {
        bool inside = false;
        const int c = compare_search(element(sj, i), skey, element(ij, i), ikey, limit_slot, &inside);
        if (c != 0) return c;
        if (inside && bisection) return 0;
    }
    return 0;
}

}  // namespace

extern "C" {

int dbcmp_sort(char *key1, char *key2, void *dbindex) {
    const Dbjig *jig = static_cast<Dbindex *>(dbindex)->index_jig;
    const long n = maxtbl(jig->key_element);
    for (long i = 0; i < n; i++) {
        const int c = compare_sorted(element(jig, i), key1, key2);
        if (c != 0) return c;
    }
    return 0;
}

int dbcmp_psort(void *dbindex, char *key1, char *key2) { return dbcmp_sort(key1, key2, dbindex); }

int dbcmp_search(char *search_key, char *index_key, void *dbindex) {
    return walk_search(search_key, index_key, static_cast<Dbindex *>(dbindex), true);
}

int dbcmp(char *search_key, char *index_key, void *dbindex) {
    return walk_search(search_key, index_key, static_cast<Dbindex *>(dbindex), false);
}

int dbcmp_envelope(char *previous, char *key, void *dbindex) {
    // An envelope is part of the entry a level may hold a copy of.
    lg_keys::drop_search_level(static_cast<Dbindex *>(dbindex));
    const Dbjig *jig = static_cast<Dbindex *>(dbindex)->index_jig;
    const long n = maxtbl(jig->key_element);
    for (long i = 0; i < n; i++) {
        const Dbkey_element *e = element(jig, i);
        switch (e->type) {
        case kInteger:
        case kReal:
        case kString:
            if (compare_sorted(e, previous, key) != 0) return 0;
            break;
        case kIntegerRange: {
            const int64_t envelope = key_long(previous, e->disp + 16), end = key_long(key, e->disp + 8);
            set_key_long(key, e->disp + 16, envelope > end ? envelope : end);
            if (key_long(previous, e->disp) != key_long(key, e->disp) ||
                key_long(previous, e->disp + 8) != end)
                return 1;
            break;
        }
        case kRealRange: {
            const double envelope = key_double(previous, e->disp + 16), end = key_double(key, e->disp + 8);
            set_key_double(key, e->disp + 16, envelope > end ? envelope : end);
            if (key_double(previous, e->disp) != key_double(key, e->disp) ||
                key_double(previous, e->disp + 8) != end)
                return 1;
            break;
        }
        default:
            elog_die(0, "*stack*Bad data type in dbcmp_envelope");
        }
    }
    return 1;
}

int dbfix_envelope(Dbindex *dbindex) {
    lg_keys::drop_search_level(dbindex);
    const Dbjig *jig = dbindex->index_jig;
    Tbl *entries = dbindex->index;
    const long n = maxtbl(entries), ne = maxtbl(jig->key_element);
    // Each envelope starts as its own end, so that envelopes left by an
    // earlier order (a removed entry, a file) never survive.
    for (long i = 0; i < n; i++) {
        char *key = static_cast<char *>(addrtbl(entries, i));
        for (long k = 0; k < ne; k++) {
            const Dbkey_element *e = element(jig, k);
            if (is_range(e->type)) std::memcpy(key + e->disp + 16, key + e->disp + 8, 8);
        }
    }
    for (long i = 1; i < n; i++)
        dbcmp_envelope(static_cast<char *>(addrtbl(entries, i - 1)), static_cast<char *>(addrtbl(entries, i)),
                       dbindex);
    return 0;
}

}  // extern "C"

namespace lg_keys {

long search_plan(const Dbjig *search, const Dbjig *index, PlainStep *plan) {
    long n = maxtbl(search->key_element);
    if (maxtbl(index->key_element) < n) n = maxtbl(index->key_element);
    if (n > kPlainSteps) return 0;
    for (long i = 0; i < n; i++) {
        const Dbkey_element *se = element(search, i), *ie = element(index, i);
        if (se->type != ie->type || is_range(se->type)) return 0;
        plan[i] = {se->type, se->disp, ie->disp, se->size < ie->size ? se->size : ie->size};
    }
    return n;
}

long sort_plan(const Dbjig *jig, PlainStep *plan) {
    const long n = maxtbl(jig->key_element);
    if (n > kPlainSteps || n == 0) return 0;
    for (long i = 0; i < n; i++) {
        const Dbkey_element *e = element(jig, i);
        long type = e->type;
        if (type == kIntegerRange) type = kInteger;
        if (type == kRealRange) type = kReal;
        if (type != kInteger && type != kReal && type != kString) return 0;
        plan[i] = {type, e->disp, e->disp, e->size};
    }
    return n;
}

bool comparable(const Dbjig *search, const Dbjig *index) {
    long n = maxtbl(search->key_element);
    if (maxtbl(index->key_element) < n) n = maxtbl(index->key_element);
    for (long i = 0; i < n; i++) {
        const bool stext = element(search, i)->type == kString, itext = element(index, i)->type == kString;
        if (stext != itext) return false;
    }
    return true;
}

}  // namespace lg_keys
