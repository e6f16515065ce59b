// dbaddv: a new record assembled from named values in the table's scratch
// record, which starts as a copy of the null record, then inserted; the
// table's lock is held throughout, so threads adding to one table
// never mix their values in its one scratch record.
#include <cstdarg>

#include "dbaddv_insert.h"
#include "p_storage.h"
#include "put_values.h"

namespace lg_storage {

long dbaddv_values(Dbptr db, const char *tablename, ValueSource &values) {
    db.field = dbALL;
    if (tablename && *tablename) db = dblookup(db, nullptr, const_cast<char *>(tablename), nullptr, nullptr);
    db.record = dbNULL;
    lg_resolve::TableLock appending;
    const int started = lg_storage::start_new_record(db, appending);
    db.record = dbSCRATCH;
    lg_resolve::Resolved record;
    if (!lg_storage::resolve_record(db, &record)) {
        elog_log(0, "Can't resolve db pointer in dbaddv: %ld %ld %ld %ld\n", db.database, db.table, db.field,
                 db.record);
        return dbINVALID;
    }
    if (record.table && record.table->fd >= 0 && !record.table->writeable) {
        elog_log(0, "Table %s is opened read-only and cannot be updated\n", record.table->path);
        return dbINVALID;
    }
    if (record.relation->view) {
        elog_log(0, "dbaddv may only be used with base tables, not views.\n");
        return dbINVALID;
    }
    // A scratch record that did not take the copy of the null record still
    // holds the last record assembled in it, whose values would pass for
    // the fields this call leaves out.
    if (started != 0) return dbINVALID;
    if (lg_storage::put_values(db, record, lg_storage::PutTarget::new_record, values) != 0) return dbINVALID;
    // The guard is off again here: insertion takes the table lock, and a
    // jump out of a locked append would leave the table locked.
    return lg_storage::dbaddv_insert(db);
}

}  // namespace lg_storage

extern "C" {

long dbaddv(Dbptr db, char *tablename, ...) {
    va_list ap;
    va_start(ap, tablename);
    lg_storage::VaListValues values(&ap);
    const long result = lg_storage::dbaddv_values(db, tablename, values);
    va_end(ap);
    return result;
}

}  // extern "C"
