// What the keys files share: the element and component codes of the key
// layout, reading values in place in a key, the search of an index with a
// caller's jig, and the helpers the index, match and join code use.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "p_db.h"

namespace lg_keys {

// Element types.
constexpr long kInteger = 2;
constexpr long kReal = 3;
constexpr long kString = 6;
constexpr long kIntegerRange = -998;
constexpr long kRealRange = -999;

inline bool is_range(long type) { return type == kIntegerRange || type == kRealRange; }

// Values in place in a key: every number sits at an 8-byte boundary of a
// key that is itself 8-byte aligned, but reading through memcpy keeps the
// compiler honest about aliasing.
inline int64_t key_long(const char *key, long disp) {
    int64_t v;
    std::memcpy(&v, key + disp, sizeof v);
    return v;
}
inline double key_double(const char *key, long disp) {
    double v;
    std::memcpy(&v, key + disp, sizeof v);
    return v;
}
inline void set_key_long(char *key, long disp, int64_t v) { std::memcpy(key + disp, &v, sizeof v); }
inline void set_key_double(char *key, long disp, double v) { std::memcpy(key + disp, &v, sizeof v); }

// Texts compare byte by byte as signed characters, up to size bytes, the
// first zero byte in either, or the first difference.
inline int compare_text(const char *a, const char *b, long size) {
    for (long i = 0; i < size; i++) {
        const signed char ca = static_cast<signed char>(a[i]), cb = static_cast<signed char>(b[i]);
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

// The i-th element of a jig, i within its count: read from the list's
// block directly, since comparisons run it millions of times.
inline Dbkey_element *element(const Dbjig *jig, long i) {
    Dbkey_element *e;
    std::memcpy(&e, jig->key_element->data + i * static_cast<long>(sizeof e), sizeof e);
    return e;
}
inline Dbkey_component *component(const Dbjig *jig, long i) {
    return static_cast<Dbkey_component *>(gettbl(jig->key_component, i));
}

// The Table behind table pointer db (field and record ignored), with its
// database and relation when asked; null after resolution registered why.
Table *table_of(Dbptr db, Database **database = nullptr, Relation **relation = nullptr);

// Comparisons in place by a plan made once for many: each step one
// element, compared as an integer, a real or a text at its offset in each
// key (a range by its start).
struct PlainStep {
    long type, sdisp, idisp, size;
};
constexpr long kPlainSteps = 16;

// The plan of a search whose elements are plain (no range) and alike in
// type on both sides, or 0 when any is a range or the two sides differ
// (those take dbcmp_search).
long search_plan(const Dbjig *search, const Dbjig *index, PlainStep *plan);
// The plan of the sort order of jig's keys, or 0 for a jig of more than
// kPlainSteps elements.
long sort_plan(const Dbjig *jig, PlainStep *plan);

template <typename T>
inline int sign_of(T a, T b) {
    return (a > b) - (a < b);
}

inline int plain_compare(const PlainStep *plan, long n, const char *key, const char *entry) {
    for (long i = 0; i < n; i++) {
        const PlainStep &p = plan[i];
        int c;
        switch (p.type) {
        case kInteger:
            c = sign_of(key_long(key, p.sdisp), key_long(entry, p.idisp));
            break;
        case kReal:
            c = sign_of(key_double(key, p.sdisp), key_double(entry, p.idisp));
            break;
        default:
            c = compare_text(key + p.sdisp, entry + p.idisp, p.size);
            break;
        }
        if (c != 0) return c;
    }
    return 0;
}

// Bisects dbindex's entries for key (made with jig) by dbcmp_search: the
// host search's result with positions in *ns, *ne.  The jig travels in a
// private copy of the index header, so that threads searching one index
// with different jigs never meet.
int search_index(const Dbindex *dbindex, Dbjig *jig, const char *key, int unique, long *ns, long *ne);
// The same with the plan search_plan(jig, dbindex->index_jig) gave, made
// once by a caller that searches many keys with one jig.
int search_index(const Dbindex *dbindex, const PlainStep *plan, long steps, Dbjig *jig, const char *key, int unique,
                 long *ns, long *ne);
// Whether the elements of search can be compared with index's, one by one
// (texts with texts, numbers and ranges with numbers and ranges); the
// comparisons end the process on any other pair.
bool comparable(const Dbjig *search, const Dbjig *index);
// dbcmp of key (made with jig) against entry: 0 when it matches exactly.
int exact_compare(const Dbindex *dbindex, Dbjig *jig, const char *key, const char *entry);

// Puts the key of record db into the index in dbcmp_sort order, keeping
// envelopes and unique right.  nold is the caller's.
void insert_record(Dbindex *dbindex, Dbptr db);

// Offers records dbindex->nold .. last to the index and sets nold past
// them.
void offer_records(Dbindex *dbindex, long last);

// Pattern texts kept by value, for the hooks' reuse test.
using Pattern = std::vector<std::string>;
Pattern pattern_of(Tbl *pattern);
bool same_pattern(const Pattern &kept, Tbl *pattern);

// A new list of new copies of the texts of pattern; freed with
// free_pattern.
Tbl *copy_pattern(Tbl *pattern);
void free_pattern(Tbl *pattern);

// Join-key matching of two lists of key names: the pairs appended to keys1
// and keys2, plain pairs first and pairs with a range after them; the
// number of pairs now in keys1.
long match_keys(Tbl *tbl1, long n1, Tbl *tbl2, long n2, Tbl *keys1, Tbl *keys2);

// Hook kinds (Hook.type), so that a hook of one call is never taken for
// another's.
constexpr int kMatchesHook = 0x4b4d;  // dbmatches
constexpr int kFindHook = 0x4b46;     // dbfind

// The patterns and index a match call works with, shared by dbmatches and
// dbmatch_range: made on the first call and kept across calls.
struct MatchState {
    Dbindex *dbindex = nullptr;   // lives in the target table's list
    std::string index_name;       // under which it lives there
    Dbjig *jig = nullptr;         // on the key table (owned)
    char *key = nullptr;          // jig->size bytes (owned)
    Dbptr key_table{};            // database and table of the key records
    Dbptr target{};               // database and table searched
    // Patterns found as join keys (the lists owned, their texts the
    // schema's), or 0 when the caller gave them.
    Tbl *kkeys = nullptr, *tkeys = nullptr;
    Pattern kpattern, tpattern;   // as given (or found)
    bool ranges = false;          // either jig has a range: matches tested exactly
    // The comparison plan of jig against the index's jig (0 steps: none).
    PlainStep plan[kPlainSteps];
    long steps = 0;
};

enum class MatchFailure { none, no_keys, no_index, no_jig };

// A new state for searching dbt with keys of dbk's table, patterns as the
// match calls take them; nullptr with *why set (and the patterns the
// caller handed over freed as the calls say) on failure.  *kpatternp and
// *tpatternp receive inferred patterns when the pointers are given.
MatchState *make_match_state(Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp, MatchFailure *why);
// Whether state was made for these tables and patterns and its index is
// still the one its table holds.
bool match_state_fits(const MatchState *state, Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp);
// Hands the state's patterns to a caller who asked for inferred ones.
void hand_back_patterns(const MatchState *state, Tbl **kpatternp, Tbl **tpatternp);
void free_match_state(MatchState *state);

// dbcreate_index and dbget_index that give up, while the keys are made,
// once deadline (views/deadline.h; 0: none) has passed: nullptr and
// dbINVALID with *cut_off set and nothing registered.  The sort of the
// keys, once they are all made, runs to its end.  Both the keys and their
// sort run on worker threads for a large table (key_workers.h).
Dbindex *create_index(Dbptr db, Tbl *pattern, const char *name, int64_t deadline, bool *cut_off);
int get_index(Dbptr db, Tbl *pattern, Dbindex **index, int64_t deadline, bool *cut_off);

}  // namespace lg_keys
