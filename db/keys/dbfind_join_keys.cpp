// Join keys inferred from two relations' keys: a foreign key of one that
// is a primary or alternate key of the other, else the pairs of names
// their primary and alternate keys share (equivalent names and a range
// against its start count too), plain pairs before ranges.
#include <cstring>
#include <string>

#include "keys/p_sort.h"

namespace {

// Position of the first ":" in s, 0 when there is none.
size_t colon(const char *s) {
    const char *c = std::strchr(s, ':');
    return c ? static_cast<size_t>(c - s) : 0;
}

bool same_start(const char *a, const char *b, size_t n) { return std::strncmp(a, b, n) == 0; }

bool keys_match(char *k1, char *k2) {
    const size_t c1 = colon(k1), c2 = colon(k2);
    char *e = equiv_field(k1);
    const size_t ce = colon(e);
    return std::strcmp(k1, k2) == 0 || (c1 > 0 && c2 == 0 && same_start(k1, k2, c1)) ||
           (c2 > 0 && c1 == 0 && same_start(k1, k2, c2)) || std::strcmp(e, k2) == 0 ||
           (c2 > 0 && ce == 0 && same_start(e, k2, c2)) || (ce > 0 && c2 == 0 && same_start(e, k2, ce));
}

// The first name of `names` that is one of `primary`, or else of
// `alternate`, looked for name by name; 0 when none is.
char *first_shared(Tbl *names, Tbl *primary, Tbl *alternate) {
    auto in = [](const char *name, Tbl *keys) {
        for (long j = 0; j < maxtbl(keys); j++)
            if (std::strcmp(name, static_cast<char *>(gettbl(keys, j))) == 0) return true;
        return false;
    };
    for (long i = 0; i < maxtbl(names); i++) {
        char *name = static_cast<char *>(gettbl(names, i));
        if (in(name, primary) || in(name, alternate)) return name;
    }
    return nullptr;
}

struct Keys {
    Tbl *primary = nullptr, *alternate = nullptr, *foreign = nullptr;
};

bool keys_of(Dbptr db, Keys *k) {
    db.field = dbALL;
    db.record = dbALL;
    return dbquery(db, dbPRIMARY_KEY, &k->primary) == 0 && dbquery(db, dbALTERNATE_KEY, &k->alternate) == 0 &&
           dbquery(db, dbFOREIGN_KEYS, &k->foreign) == 0;
}

}  // namespace

namespace lg_keys {

long match_keys(Tbl *tbl1, long n1, Tbl *tbl2, long n2, Tbl *keys1, Tbl *keys2) {
    Tbl *ranges1 = newtbl(4), *ranges2 = newtbl(4);
    for (long i = 0; i < n1; i++) {
        char *k1 = static_cast<char *>(gettbl(tbl1, i));
        for (long j = 0; j < n2; j++) {
            char *k2 = static_cast<char *>(gettbl(tbl2, j));
            if (!keys_match(k1, k2)) continue;
            const bool range = std::strchr(k1, ':') || std::strchr(k2, ':');
            pushtbl(range ? ranges1 : keys1, k1);
            pushtbl(range ? ranges2 : keys2, k2);
            break;
        }
    }
    cattbl(keys1, ranges1);
    cattbl(keys2, ranges2);
    freetbl(ranges1, nullptr);
    freetbl(ranges2, nullptr);
    return maxtbl(keys1);
}

}  // namespace lg_keys

extern "C" {

int dbfind_join_keys(Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p) {
    Keys k1, k2;
    if (!lg_keys::table_of(db1) || !lg_keys::table_of(db2) || !keys_of(db1, &k1) || !keys_of(db2, &k2))
        return dbINVALID;
    Tbl *keys1 = newtbl(4), *keys2 = newtbl(4);
    *keys1p = keys1;
    *keys2p = keys2;
    char *shared = first_shared(k1.foreign, k2.primary, k2.alternate);
    if (!shared) shared = first_shared(k2.foreign, k1.primary, k1.alternate);
    if (shared) {
        pushtbl(keys1, shared);
        pushtbl(keys2, shared);
        return 0;
    }
    using lg_keys::match_keys;
    const bool found =
        match_keys(k1.primary, maxtbl(k1.primary), k2.primary, maxtbl(k2.primary), keys1, keys2) > 0 ||
        match_keys(k1.alternate, maxtbl(k1.alternate), k2.alternate, maxtbl(k2.alternate), keys1, keys2) > 0 ||
        match_keys(k1.primary, maxtbl(k1.primary), k2.alternate, maxtbl(k2.alternate), keys1, keys2) > 0 ||
        match_keys(k2.primary, maxtbl(k2.primary), k1.alternate, maxtbl(k1.alternate), keys2, keys1) > 0;
    if (found) return 0;
    freetbl(keys1, nullptr);
    freetbl(keys2, nullptr);
    *keys1p = nullptr;
    *keys2p = nullptr;
    return 1;
}

}  // extern "C"
