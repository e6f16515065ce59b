// dbputv: writes named values into the fields of one record in place,
// stamping the load-date of each base table it reaches.
#include <cstdarg>

#include "put_values.h"

namespace lg_storage {

// The variadic entry wraps its arguments as a ValueSource and passes them to dbputv_values. That
// resolves the record once, turns away read-only tables and leaves the writing to put_values. A
// bad pointer or a refused table is logged and gives dbINVALID before put_values runs.
int dbputv_values(Dbptr db, const char *tablename, ValueSource &values) {
    if (tablename && *tablename) db = dblookup(db, nullptr, const_cast<char *>(tablename), nullptr, nullptr);
    // Widens a pointer to a single field to its whole record.
    db.field = dbALL;
    lg_resolve::Resolved record;
    if (!lg_storage::resolve_record(db, &record)) {
        elog_log(0, "*stack*bad db type (not record or field) in dbputv: %s.%s (%ld, %ld, %ld, %ld)",
                 record.database ? record.database->name : "<*no database*>",
                 record.relation ? record.relation->name : "<*no relation*>", db.database, db.table, db.field,
                 db.record);
        return dbINVALID;
    }
    if (lg_storage::refuses_update(record.table, db.record == dbSCRATCH)) {
        elog_log(0, "Table %s is opened read-only and cannot be updated\n", record.table->path);
        return dbINVALID;
    }
    return lg_storage::put_values(db, record, lg_storage::PutTarget::existing_record, values);
}

}  // namespace lg_storage

extern "C" {

int dbputv(Dbptr db, char *tablename, ...) {
    va_list ap;
    va_start(ap, tablename);
    lg_storage::VaListValues values(&ap);
    // The source was given the address of ap, so all reading has to finish before va_end.
    const int result = lg_storage::dbputv_values(db, tablename, values);
    va_end(ap);
    return result;
}

}  // extern "C"
