// The small printers the others build on: lists, maps, type codes and
// one database pointer.
#include <cstdio>

#include "p_db.h"
#include "p_resolve.h"

extern "C" {

// The entries must be strings. A null list prints the label and an empty line end, so callers can
// pass optional lists unchecked.
void show_tbl(char *s, Tbl *t) {
    std::printf("%s", s);
    long n = t ? t->count : 0;
    for (long i = 0; i < n; i++) std::printf(" %s", static_cast<char *>(lg_resolve::list_entry(t, i)));
    std::printf("\n");
}

// Calls show once per entry, in the order keysarr gives the keys. The key list is made for this
// call and must be freed here; the values stay with the array.
void show_arr(Arr *arr, void (*show)(Dbptr, void *), Dbptr db) {
    if (!arr) return;
    Tbl *keys = keysarr(arr);
    for (long i = 0; i < keys->count; i++) show(db, getarr(arr, static_cast<char *>(gettbl(keys, i))));
    freetbl(keys, 0);
}

void show_dbtype(long dbtype) {
    const char *name;
    switch (dbtype) {
    case dbBOOLEAN: name = "dbBOOLEAN"; break;
    case dbINTEGER: name = "dbINTEGER"; break;
    case dbREAL: name = "dbREAL"; break;
    case dbTIME: name = "dbTIME"; break;
    case dbYEARDAY: name = "dbYEARDAY"; break;
    case dbSTRING: name = "dbSTRING"; break;
    case dbWAVEFORM: name = "dbWAVEFORM"; break;
    case dbRESPONSE: name = "dbRESPONSE"; break;
    case dbBFLOAT: name = "dbBFLOAT"; break;
    case dbBDOUBLE: name = "dbBDOUBLE"; break;
    case dbBSHORT: name = "dbBSHORT"; break;
    case dbBINT: name = "dbBINT"; break;
    case dbDBPTR: name = "dbDBPTR"; break;
    default: name = "Unknown data type!!"; break;
    }
    // No newline is added, as show_attribute ends the line itself.
    std::printf("%s", name);
}

// The casts to long match %ld whatever the width of the members. No newline is written, which lets
// show_view put several pointers on one line.
void show_db(Dbptr db, FILE *file) {
    std::fprintf(file, " (%5ld,%5ld,%5ld,%5ld)", static_cast<long>(db.database), static_cast<long>(db.table),
                 static_cast<long>(db.field), static_cast<long>(db.record));
}

}  // extern "C"
