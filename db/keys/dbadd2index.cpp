// Keeping an index current as its table grows: one appended record at a
// time (dbadd2index, add2index) or every record appended since it was last
// brought up to date (dbupdate_index).  Records another process appended
// meanwhile are offered first, and a record already in the index is never
// offered again, so an index neither misses nor doubles a record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "keys/p_sort.h"
#include "keys/search_level.h"

namespace lg_keys {

namespace {

int sort_compare(const void *key, const void *entry, void *dbindex) {
    return dbcmp_sort(static_cast<char *>(const_cast<void *>(key)), static_cast<char *>(const_cast<void *>(entry)),
                      dbindex);
}

// Records offered at once from this many on are merged into the index in
// one pass rather than inserted one by one, each insertion moving every
// entry after it.
constexpr long kMergedOffers = 8;

// Whether merging gives the entries and envelopes inserting one record at a
// time gives: so when the key has no range, or one range as its last
// element, whose envelope is then the running greatest end among entries
// alike in everything before it, however they came in.
bool merges_like_inserts(const Dbjig *jig) {
    const long n = maxtbl(jig->key_element);
    for (long i = 0; i + 1 < n; i++)
        if (is_range(element(jig, i)->type)) return false;
    return true;
}

// Records nold .. last put into the index as insert_record would put them
// one after another: their keys sorted stably (equal keys keep the order
// the records came in) and merged after the equal keys already there.
void merge_records(Dbindex *dbindex, long last) {
    // The entries move: the level over the old ones would mislead a search.
    drop_search_level(dbindex);
    Dbjig *jig = dbindex->index_jig;
    Tbl *entries = dbindex->index;
    const size_t size = static_cast<size_t>(jig->size);
    const long old = entries->count, added = last + 1 - dbindex->nold;
    std::vector<char> keys(size * static_cast<size_t>(added));
    Dbptr record = jig->db;
    for (long i = 0; i < added; i++) {
        record.record = dbindex->nold + i;
        dbmake_key(record, jig, keys.data() + size * static_cast<size_t>(i));
    }
    std::vector<long> order(static_cast<size_t>(added));
    for (long i = 0; i < added; i++) order[static_cast<size_t>(i)] = i;
    auto key = [&](long i) { return keys.data() + size * static_cast<size_t>(i); };
    std::stable_sort(order.begin(), order.end(),
                     [&](long a, long b) { return dbcmp_sort(key(a), key(b), dbindex) < 0; });

    // Grown to its new length, then filled from the back: an old entry goes
    // after a new one only when it sorts after it.
    settbl(entries, old + added - 1, key(order.back()));
    char *data = entries->data;
    long from_old = old - 1, from_new = added - 1;
    for (long to = old + added - 1; to >= 0 && from_new >= 0; to--) {
        char *slot = data + size * static_cast<size_t>(to);
        char *newest = key(order[static_cast<size_t>(from_new)]);
        char *oldest = from_old >= 0 ? data + size * static_cast<size_t>(from_old) : nullptr;
        if (oldest && dbcmp_sort(oldest, newest, dbindex) > 0) {
            std::memmove(slot, oldest, size);
            from_old--;
        } else {
            std::memcpy(slot, newest, size);
            from_new--;
        }
    }
    if (jig->range) dbfix_envelope(dbindex);
    if (dbindex->unique) {
        for (long i = 1; i < entries->count && dbindex->unique; i++)
            if (dbcmp_sort(data + size * static_cast<size_t>(i - 1), data + size * static_cast<size_t>(i),
                           dbindex) == 0)
                dbindex->unique = 0;
    }
}

}  // namespace

void insert_record(Dbindex *dbindex, Dbptr db) {
    Dbjig *jig = dbindex->index_jig;
    Tbl *entries = dbindex->index;
    std::vector<char> key(static_cast<size_t>(jig->size));
    dbmake_key(db, jig, key.data());
    long first = 0, last = -1;
    ssearch(key.data(), jig->size, entries->data, entries->count, 0, sort_compare, dbindex, &first, &last);
    // After the equal keys already there, so that equal keys keep the
    // order they came in.
    const long at = last >= first ? last + 1 : first;
    drop_search_level(dbindex);
    instbl(entries, at, key.data());
    auto entry = [&](long i) { return static_cast<char *>(addrtbl(entries, i)); };

    if (jig->range) {
        // The new entry takes its envelope from the one before it, and
        // passes its own on while the envelopes after it change.
        if (at > 0) dbcmp_envelope(entry(at - 1), entry(at), dbindex);
        for (long i = at + 1; i < entries->count; i++) {
            std::vector<char> before(entry(i), entry(i) + jig->size);
            if (!dbcmp_envelope(entry(i - 1), entry(i), dbindex)) break;
            if (std::memcmp(before.data(), entry(i), static_cast<size_t>(jig->size)) == 0) break;
        }
    }
    if (dbindex->unique) {
        if ((at > 0 && dbcmp_sort(entry(at - 1), entry(at), dbindex) == 0) ||
            (at + 1 < entries->count && dbcmp_sort(entry(at), entry(at + 1), dbindex) == 0))
            dbindex->unique = 0;
    }
}

void offer_records(Dbindex *dbindex, long last) {
    Dbptr record = dbindex->index_jig->db;
    const long offered = last + 1 - dbindex->nold;
    if (offered >= kMergedOffers && merges_like_inserts(dbindex->index_jig)) {
        merge_records(dbindex, last);
    } else {
        for (record.record = dbindex->nold; record.record <= last; record.record++) insert_record(dbindex, record);
    }
    if (last + 1 > dbindex->nold) dbindex->nold = last + 1;
}

}  // namespace lg_keys

extern "C" {

int dbadd2index(Dbptr db, Dbindex *dbindex) {
    if (!dbindex || db.record < 0) return 0;
    lg_keys::offer_records(dbindex, db.record);
    return 0;
}

void add2index(char *, Dbindex *dbindex, Dbptr *db) { dbadd2index(*db, dbindex); }

int dbupdate_index(Dbindex *dbindex) {
    const long n = dbquery(dbindex->index_jig->db, dbRECORD_COUNT, nullptr);
    if (n < 0) return -1;
    lg_keys::offer_records(dbindex, n - 1);
    return 0;
}

}  // extern "C"
