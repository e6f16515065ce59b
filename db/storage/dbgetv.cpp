// dbgetv: reads fields of one record by name into typed variables, from one
// guarded copy of a record of a table file (any other field, a view's, a
// transient table's, one of a record too wide to copy, in place), guarded
// against a table file that shrank under the mapping.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "field_lookup.h"
#include "field_read.h"
#include "p_db.h"
#include "p_storage.h"
#include "record_check.h"

namespace {

using lg_storage::FieldFound;
using lg_storage::FieldRead;

int getv(Dbptr db, const char *tablename, va_list *ap) {
    if (tablename) db = dblookup(db, nullptr, const_cast<char *>(tablename), nullptr, nullptr);
    db.field = dbALL;
    lg_resolve::Resolved record;
    if (lg_resolve::resolve(db, record) != dbRECORD_LEVEL) return dbINVALID;
    const Relation *relation = record.relation;
    if (lg_storage::bus_guard_install() != 0) return dbINVALID;

    // A record of a file is copied whole in one guarded stretch, which its
    // separator check needs anyway: its own fields are then read from the
    // copy, with no stretch each.  A fault there is the record gone.
    char copy[lg_storage::kGuardedFieldCopy];
    const char *const start = record.location;
    const long size = relation->size;
    const bool checked = lg_storage::record_checked(relation, record.table, db.record);
    const bool copied = checked && size <= static_cast<long>(sizeof copy);
    if (checked) {
        char last;
        if (copied ? !lg_storage::run_guarded([&] { std::memcpy(copy, start, static_cast<size_t>(size)); })
                   : !lg_storage::run_guarded([&] { last = start[size - 1]; }))
            return lg_storage::report_shrunk_read(record.database, relation, db.record);
        if (copied) last = copy[size - 1];
        if (last != relation->recsep)
            return lg_storage::report_broken_record(record.database, relation, record.table, db.record, last);
    }

    int result = 0;
    lg_storage::FieldMemory *memory = lg_storage::field_memory();
    for (;;) {
        char *name = va_arg(*ap, char *);
        if (!name) break;
        void *variable = va_arg(*ap, void *);
        if (!variable) {
            elog_log(0, "field '%s' has no matching variable in dbgetv", name);
            return dbINVALID;
        }
        Dbptr at;
        lg_resolve::Resolved place;
        const FieldFound found = lg_storage::find_field(memory, db, record, name, &at, &place);
        if (found == FieldFound::unknown) {
            elog_log(0, "no field %s in table %s.\n", name, relation->name);
            return dbINVALID;
        }
        if (found == FieldFound::unresolved) {
            elog_log(0, "Can't resolve db pointer in dbgetv: %ld %ld %ld %ld\n", at.database, at.table, at.field,
                     at.record);
            return dbINVALID;
        }
        const int type = place.field->tableref ? dbDBPTR : place.field->ref.attr->type;
        Dbvalue value;
        char *const out = static_cast<char *>(variable);
        // The field's offset in the record, when it is one of the record's own.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(place.location) - reinterpret_cast<uintptr_t>(start);
        const FieldRead read = copied && offset <= static_cast<uintptr_t>(size) &&
                                       place.length <= size - static_cast<long>(offset)
                                   ? lg_storage::text_value(copy + offset, place.length, type, &value, out)
                                   : lg_storage::read_field_value(place.location, place.length, type, &value, out);
        if (read == FieldRead::shrunk) return lg_storage::report_shrunk_read(record.database, relation, db.record);
        // A real kept even when its text was no number, as the conversion left it.
        if (type == dbINTEGER || type == dbYEARDAY)
            *static_cast<long *>(variable) = value.i;
        else if (type == dbREAL || type == dbTIME)
            *static_cast<double *>(variable) = value.d;
        else if (type == dbDBPTR)
            std::memcpy(variable, &value.db, sizeof value.db);
        if (read == FieldRead::refused) result = lg_storage::report_unread_field(name, db.record, relation->name);
    }
    return result;
}

}  // namespace

extern "C" {

int dbgetv(Dbptr db, char *tablename, ...) {
    va_list ap;
    va_start(ap, tablename);
    const int result = getv(db, tablename, &ap);
    va_end(ap);
    return result;
}

}  // extern "C"
