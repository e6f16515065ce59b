// The record number and the key components of one entry of an index.
#include "keys/p_sort.h"

extern "C" {

long dbrecord(Dbindex *dbindex, long j) {
    const char *entry = dbindex ? static_cast<char *>(addrtbl(dbindex->index, j)) : nullptr;
    return entry ? lg_keys::key_long(entry, 0) : dbINVALID;
}

char *dbkey(Dbindex *dbindex, long j) {
    char *entry = dbindex ? static_cast<char *>(addrtbl(dbindex->index, j)) : nullptr;
    return entry ? entry + 8 : nullptr;
}

}  // extern "C"
