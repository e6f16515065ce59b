// Whether a record or field holds nothing but its null value: a comparison
// with the null record at the same place (through a view, with the
// constituent's null record).
#include <cstring>

#include "storage/p_storage.h"

extern "C" {

int dbis_null(Dbptr db) {
    if (db.database < 0 || db.table < 0 || db.record < 0) return 0;
    char *value = nullptr;
    long length = 0;
    int level = dbresolve(db, nullptr, nullptr, nullptr, nullptr, &value, &length);
    if (level != dbRECORD_LEVEL && level != dbFIELD_LEVEL) return 0;
    Dbptr null = db;
    null.record = dbNULL;
    char *null_value = nullptr;
    long null_length = 0;
    level = dbresolve(null, nullptr, nullptr, nullptr, nullptr, &null_value, &null_length);
    if ((level != dbRECORD_LEVEL && level != dbFIELD_LEVEL) || !value || !null_value) return 0;
    if (null_length < length) return 0;
    return std::memcmp(value, null_value, static_cast<size_t>(length)) == 0 ? 1 : 0;
}

}  // extern "C"
