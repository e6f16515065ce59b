// dbgetv: reads fields of one record by name into typed variables, converting
// each field's text as it stands in the mapped record, guarded against a
// table file that shrank under the mapping.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "bus_guard.h"
#include "field_lookup.h"
#include "p_db.h"
#include "p_host.h"
#include "p_storage.h"
#include "plain_number.h"
#include "record_check.h"

namespace {

using lg_storage::bus_guard_arm;
using lg_storage::bus_guard_disarm;
using lg_storage::FieldFound;

int getv(Dbptr db, const char *tablename, va_list *ap) {
    if (tablename) db = dblookup(db, nullptr, const_cast<char *>(tablename), nullptr, nullptr);
    db.field = dbALL;
    lg_resolve::Resolved record;
    if (lg_resolve::resolve(db, record) != dbRECORD_LEVEL) return dbINVALID;
    const Relation *relation = record.relation;
    if (lg_storage::bus_guard_install() != 0) return dbINVALID;

    // One recovery point for the call; it is armed only while a field's
    // text is copied out of the mapping, and the conversion works on the
    // copy.
    sigjmp_buf recovery;
    sigjmp_buf *const outer = lg_storage::bus_recovery;
    char *volatile wide = nullptr;  // the copy of a field too wide for text
    if (sigsetjmp(recovery, 0)) {
        bus_guard_disarm(outer);
        std::free(wide);
        elog_log(1, "table %s in database %s has shrunk unexpectedly: failed to read record #%ld", relation->name,
                 record.database->name, db.record);
        return dbINVALID;
    }

    if (lg_storage::record_checked(relation, record.table, db.record)) {
        bus_guard_arm(&recovery);
        const char last = record.location[relation->size - 1];
        bus_guard_disarm(outer);
        if (last != relation->recsep)
            return lg_storage::report_broken_record(record.database, relation, record.table, db.record, last);
    }

    int result = 0;
    char text[lg_storage::kGuardedFieldCopy];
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
        const size_t length = place.length > 0 ? static_cast<size_t>(place.length) : 0;

        // A number in the plain form is read in place; any other text is
        // converted on a copy.
        Dbvalue value;
        bool plain = false;
        bus_guard_arm(&recovery);
        if (type == dbREAL || type == dbTIME)
            plain = lg_storage::plain_real(place.location, static_cast<long>(length), &value.d);
        else if (type == dbINTEGER || type == dbYEARDAY)
            plain = lg_storage::plain_integer(place.location, static_cast<long>(length), &value.i);
        bus_guard_disarm(outer);

        char *copy = text;
        if (!plain) {
            if (length >= sizeof text) {
                wide = static_cast<char *>(lg_malloc(length + 1, "field copy"));
                copy = wide;
            }
            bus_guard_arm(&recovery);
            std::memcpy(copy, place.location, length);
            bus_guard_disarm(outer);
        }

        int converted = 0;
        if (plain) {
            switch (type) {
            case dbINTEGER:
            case dbYEARDAY:
                *static_cast<long *>(variable) = value.i;
                break;
            default:
                *static_cast<double *>(variable) = value.d;
                break;
            }
        } else if (type == dbSTRING) {
            copystrip(static_cast<char *>(variable), copy, static_cast<long>(length));
        } else {
            converted = dbd2c(copy, static_cast<int>(length), &value, type);
            switch (type) {
            case dbINTEGER:
            case dbYEARDAY:
                *static_cast<long *>(variable) = value.i;
                break;
            case dbREAL:
            case dbTIME:
                // Kept even when the text was no number, as the conversion left it.
                *static_cast<double *>(variable) = value.d;
                break;
            case dbDBPTR:
                std::memcpy(variable, &value.db, sizeof value.db);
                break;
            default:
                break;
            }
        }
        if (wide) {
            std::free(wide);
            wide = nullptr;
        }
        if (converted != 0) {
            elog_log(1, "failed to read field %s at record #%ld in table %s", name, db.record, relation->name);
            result = dbINVALID;
        }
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
