// Whether a record or field holds nothing but its null value: a comparison
// with the null record at the same place (through a view, with the
// constituent's null record).
#include <cstring>

#include "storage/p_storage.h"

extern "C" {

int dbis_null(Dbptr db) {
    if (db.database < 0 || db.table < 0 || db.record < 0) return 0;
    lg_resolve::Resolved value;
    int level = lg_resolve::resolve(db, value);
    if (level != dbRECORD_LEVEL && level != dbFIELD_LEVEL) return 0;
    Dbptr null_db = db;
    null_db.record = dbNULL;
    lg_resolve::Resolved null;
    level = lg_resolve::resolve(null_db, null);
    if ((level != dbRECORD_LEVEL && level != dbFIELD_LEVEL) || !value.location || !null.location) return 0;
    if (null.length < value.length) return 0;
    return std::memcmp(value.location, null.location, static_cast<size_t>(value.length)) == 0 ? 1 : 0;
}

}  // extern "C"
