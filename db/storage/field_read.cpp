// The conversion behind every read of a field's text, reading a field
// through its pointer (with what dbget shares before it touches a record),
// and the words for a field that is no value and a record that is gone.
#include "storage/field_read.h"

#include "p_host.h"
#include "storage/record_check.h"

namespace lg_storage {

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

// The two steps of reach_to_read and ready_to_read, inline here so that
// read_field_at, which runs for every field an expression reads, pays no
// call for them.
inline int resolve_for_read(Dbptr db, lg_resolve::Resolved &reach) {
    const int level = lg_resolve::resolve(db, reach);
    if (level == dbINVALID) return dbINVALID;
    if (!reach.location) {
        report_no_data(db);
        return dbINVALID;
    }
    return level;
}

inline int check_for_read(Dbptr db, const lg_resolve::Resolved &reach) {
    if (bus_guard_install() != 0) return dbINVALID;
    const Relation *relation = reach.relation;
    const Field *field = reach.field;
    const int level = reach.level;
    if ((level == dbRECORD_LEVEL || (level == dbFIELD_LEVEL && field->relid == relation->id)) &&
        record_checked(relation, reach.table, db.record)) {
        const char *start = level == dbRECORD_LEVEL ? reach.location : reach.location - field->disp;
        char last = relation->recsep;  // a fault here is met again by the read
        if (guarded_copy(&last, start + relation->size - 1, 1) && last != relation->recsep)
            return report_broken_record(reach.database, relation, reach.table, db.record, last);
    }
    return 0;
}

}  // namespace

int reach_to_read(Dbptr db, lg_resolve::Resolved &reach) { return resolve_for_read(db, reach); }

int ready_to_read(Dbptr db, const lg_resolve::Resolved &reach) { return check_for_read(db, reach); }

FieldRead converted_value(const char *text, long length, int type, Dbvalue *value, char *out) {
    const long n = length > 0 ? length : 0;
    if (type == dbSTRING) {
        copystrip(out, text, n);
        return FieldRead::read;
    }
    return dbd2c(const_cast<char *>(text), static_cast<int>(n), value, type) == 0 ? FieldRead::read
                                                                                 : FieldRead::refused;
}

FieldRead read_field_copy(const char *location, long length, int type, Dbvalue *value, char *out) {
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (n < static_cast<size_t>(kGuardedFieldCopy)) {
        char copy[kGuardedFieldCopy];
        if (!guarded_copy(copy, location, n)) return FieldRead::shrunk;
        return converted_value(copy, length, type, value, out);
    }
    bool shrunk = false;
    const int status = guarded_dbd2c(location, length, type, value, out, &shrunk);
    return shrunk ? FieldRead::shrunk : status == 0 ? FieldRead::read : FieldRead::refused;
}

FieldRead read_field_at(Dbptr at, int type, Dbvalue *value, char *out) {
    lg_resolve::Resolved reach;
    if (resolve_for_read(at, reach) == dbINVALID || check_for_read(at, reach) != 0) return FieldRead::failed;
    const FieldRead read = read_field_value(reach.location, reach.length, type, value, out);
    if (read == FieldRead::shrunk) {
        report_shrunk_read(reach.database, reach.relation, at.record);
        return FieldRead::failed;
    }
    return read;
}

int report_unread_field(const char *field, long record, const char *table) {
    elog_log(1, "failed to read field %s at record #%ld in table %s", field, record, table);
    return dbINVALID;
}

int report_shrunk_read(const Database *database, const Relation *relation, long record) {
    elog_log(1, "table %s in database %s has shrunk unexpectedly: failed to read record #%ld", relation->name,
             database->name, record);
    return dbINVALID;
}

}  // namespace lg_storage
