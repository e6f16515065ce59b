// The "other key" of a table: for a table that hands out ids but has no
// alternate key, the fields that identify a record besides its id and its
// load date.
#include <cstring>

#include "p_db.h"

extern "C" {

Tbl *dbother(Dbptr db) {
    Tbl *other = newtbl(10);
    char *id_name = nullptr;
    Tbl *alternate = nullptr;
    if (dbquery(db, dbUNIQUE_ID_NAME, &id_name) != 0 || !id_name) return other;
    if (dbquery(db, dbALTERNATE_KEY, &alternate) != 0 || maxtbl(alternate) > 0) return other;

    char *timedate = nullptr;
    if (dbquery(db, dbTIMEDATE_NAME, &timedate) != 0 || !timedate || !*timedate) {
        timedate = const_cast<char *>("*nosuchfield*");
    }
    Tbl *fields = nullptr;
    if (dbquery(db, dbTABLE_FIELDS, &fields) != 0) return other;
    for (long i = 0; i < maxtbl(fields); i++) {
        auto *name = static_cast<char *>(gettbl(fields, i));
        if (std::strcmp(name, id_name) != 0 && std::strcmp(name, timedate) != 0) pushtbl(other, name);
    }
    return other;
}

}  // extern "C"
