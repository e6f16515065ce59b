// delindex: an index after a record of its table was deleted, the records
// behind it having moved down by one.
#include "keys/p_sort.h"
#include "keys/search_level.h"

extern "C" {

void delindex(char *, Dbindex *dbindex, Dbptr *dbp) {
    const long r = dbp->record;
    Tbl *entries = dbindex->index;
    lg_keys::drop_search_level(dbindex);
    long kept = 0;
    for (long i = 0; i < entries->count; i++) {
        char *entry = static_cast<char *>(addrtbl(entries, i));
        const int64_t record = lg_keys::key_long(entry, 0);
        if (record == r) continue;
        if (record > r) lg_keys::set_key_long(entry, 0, record - 1);
        if (kept != i) std::memcpy(addrtbl(entries, kept), entry, static_cast<size_t>(entries->size));
        kept++;
    }
    entries->count = kept;
    // Only a record the index had seen moves its count of seen records.
    if (r < dbindex->nold) dbindex->nold--;
    if (dbindex->index_jig->range) dbfix_envelope(dbindex);
}

}  // extern "C"
