// dbget: raw copies of a field, a record or a whole table, into the caller's
// buffer or into the table's scratch record, guarded against a table file
// that shrank under the mapping.
#include "bus_guard.h"
#include "field_read.h"
#include "p_storage.h"

extern "C" {

int dbget(Dbptr db, char *s) {
    lg_resolve::Resolved reach;
    const int level = lg_storage::reach_to_read(db, reach);
    if (level == dbINVALID) {
        if (s) *s = '\0';
        return dbINVALID;
    }
    const Relation *relation = reach.relation;
    const Field *field = reach.field;
    const long length = reach.length;

    // A field destined for the scratch record lands at its own displacement
    // there; a record fills the scratch record.  A table has no place there.
    char *target = s;
    bool terminate = true;
    if (level == dbFIELD_LEVEL) {
        terminate = !(field->tableref || field->ref.attr->type == dbDBPTR);
    }
    if (!s) {
        if (level == dbTABLE_LEVEL || !reach.table) return dbINVALID;
        char *scratch = lg_resolve::scratch_record(reach.database, reach.table);
        if (!scratch) return dbINVALID;
        target = scratch + (level == dbFIELD_LEVEL ? field->disp : 0);
        terminate = false;
    }

    if (lg_storage::ready_to_read(db, reach) != 0) {
        if (s) *s = '\0';
        return dbINVALID;
    }
    // The source may be the scratch record itself.
    if (!lg_storage::guarded_copy(target, reach.location, static_cast<size_t>(length))) {
        if (s) *s = '\0';
        return lg_storage::report_shrunk_read(reach.database, relation, db.record);
    }
    if (terminate) target[length] = '\0';
    return 0;
}

}  // extern "C"
