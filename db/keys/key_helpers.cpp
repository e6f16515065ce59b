// Small helpers of the keys files: the table behind a pointer, and key
// patterns copied, compared and released.
#include <cstdlib>
#include <cstring>

#include "keys/p_sort.h"
#include "p_host.h"
#include "p_resolve.h"

namespace lg_keys {

// Field and record are widened first so that a pointer to a single row or field still resolves at
// table level. The out parameters are written only on success.
Table *table_of(Dbptr db, Database **database, Relation **relation) {
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL) return nullptr;
    if (database) *database = reach.database;
    if (relation) *relation = reach.relation;
    return reach.table;
}

// Copies the texts, so the result stays valid after the caller frees or changes the list; a null
// text becomes an empty one.
Pattern pattern_of(Tbl *pattern) {
    Pattern kept;
    for (long i = 0; i < maxtbl(pattern); i++) {
        const char *text = static_cast<const char *>(gettbl(pattern, i));
        kept.emplace_back(text ? text : "");
    }
    return kept;
}

// Order counts: "sta", "time" differs from "time", "sta". Null is read as empty, just as
// pattern_of stores it.
bool same_pattern(const Pattern &kept, Tbl *pattern) {
    if (static_cast<long>(kept.size()) != maxtbl(pattern)) return false;
    for (long i = 0; i < maxtbl(pattern); i++) {
        const char *text = static_cast<const char *>(gettbl(pattern, i));
        if (kept[static_cast<size_t>(i)] != (text ? text : "")) return false;
    }
    return true;
}

Tbl *copy_pattern(Tbl *pattern) {
    Tbl *copy = newtbl(maxtbl(pattern));
    for (long i = 0; i < maxtbl(pattern); i++) {
        const char *text = static_cast<const char *>(gettbl(pattern, i));
        pushtbl(copy, lg_strdup(text ? text : "", "pattern"));
    }
    return copy;
}

// Frees the texts too, so it must not be given lists that borrow their texts, such as a
// MatchState's kkeys.
void free_pattern(Tbl *pattern) { freetbl(pattern, std::free); }

}  // namespace lg_keys
