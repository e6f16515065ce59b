// dbget_range: the half-open range of records a pointer designates, as a
// bundle of a grouped table stores it (first record in the record member,
// one past the last in the field member).
#include "p_db.h"

extern "C" {

void dbget_range(Dbptr db, long *s, long *e) {
    if (db.record == dbSCRATCH || db.record == dbNULL) {
        *s = static_cast<long>(db.record);
        *e = *s + 1;
        return;
    }
    if (db.record == dbALL || db.field < 0) {
        *s = 0;
        long count = 0;
        *e = dbquery(db, dbRECORD_COUNT, &count) < 0 ? 0 : count;
        return;
    }
    *s = static_cast<long>(db.record);
    *e = static_cast<long>(db.field);
}

}  // extern "C"
