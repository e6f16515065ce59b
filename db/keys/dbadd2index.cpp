// Keeping an index current as its table grows: one appended record at a
// time (dbadd2index, add2index) or every record appended since it was last
// brought up to date (dbupdate_index).  Records another process appended
// meanwhile are offered first, and a record already in the index is never
// offered again, so an index neither misses nor doubles a record.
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
    for (record.record = dbindex->nold; record.record <= last; record.record++) insert_record(dbindex, record);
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
