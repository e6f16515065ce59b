// dbget: raw copies of a field, a record or a whole table, into the caller's
// buffer or into the table's scratch record, guarded against a table file
// that shrank under the mapping.
#include <cstring>

#include "bus_guard.h"
#include "p_storage.h"
#include "record_check.h"

namespace {

// The names a pointer's members stand for, looked up by the members
// themselves so that the message describes the ids it shows.
void report_no_data(Dbptr db) {
    const Database *database = lg_resolve::database_at(db.database);
    const Relation *relation = lg_resolve::relation_at(database, db.table);
    const char *field_name = "<no field>";
    if (db.field == dbALL) {
        field_name = "<dbALL>";
    } else if (const Field *field = lg_resolve::field_at(relation, db.field)) {
        field_name = lg_resolve::field_name(field);
    }
    elog_log(0, "*stack*db pointer (%ld=%s %ld=%s %ld=%s %ld) doesn't resolve to data", db.database,
             database ? okstr(database->name) : "<no database>", db.table,
             relation ? okstr(relation->name) : "<no relation>", db.field, okstr(field_name), db.record);
}

}  // namespace

extern "C" {

int dbget(Dbptr db, char *s) {
    lg_resolve::Resolved reach;
    const int level = lg_resolve::resolve(db, reach);
    const Relation *relation = reach.relation;
    const Field *field = reach.field;
    const char *location = reach.location;
    const long length = reach.length;
    if (level == dbINVALID) {
        if (s) *s = '\0';
        return dbINVALID;
    }
    if (!location) {
        report_no_data(db);
        if (s) *s = '\0';
        return dbINVALID;
    }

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

    if (lg_storage::bus_guard_install() != 0) {
        if (s) *s = '\0';
        return dbINVALID;
    }
    if ((level == dbRECORD_LEVEL || (level == dbFIELD_LEVEL && field->relid == relation->id)) &&
        lg_storage::record_checked(relation, reach.table, db.record)) {
        const char *start = level == dbRECORD_LEVEL ? location : location - field->disp;
        char last = relation->recsep;  // a fault here is reported by the copy below
        if (lg_storage::guarded_copy(&last, start + relation->size - 1, 1) && last != relation->recsep) {
            if (s) *s = '\0';
            return lg_storage::report_broken_record(reach.database, relation, reach.table, db.record, last);
        }
    }
    // The source may be the scratch record itself.
    if (!lg_storage::guarded_copy(target, location, static_cast<size_t>(length))) {
        elog_log(1, "table %s in database %s has shrunk unexpectedly: failed to read record #%ld", relation->name,
                 reach.database->name, db.record);
        if (s) *s = '\0';
        return dbINVALID;
    }
    if (terminate) target[length] = '\0';
    return 0;
}

}  // extern "C"
