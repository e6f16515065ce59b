// dbput and dbputx: raw text (or raw bytes) and single binary values written
// in place into a field, a record or a table, guarded against a table file
// that shrank under the mapping.
#include <cstring>

#include "bus_guard.h"
#include "guarded_convert.h"
#include "p_storage.h"
#include "text_check.h"

namespace {

// Types whose field holds raw bytes rather than text.
bool is_binary(int type) { return type >= dbBFLOAT && type <= dbBINT; }

void report_shrunk(const lg_resolve::Resolved &reach, long record) {
    elog_log(1, "table %s in database %s has shrunk unexpectedly: failed to update record #%ld",
             reach.relation->name, reach.database->name, record);
}

}  // namespace

extern "C" {

int dbput(Dbptr db, char *s) {
    lg_resolve::Resolved reach;
    const int level = lg_resolve::resolve(db, reach);
    Table *table = reach.table;
    const Field *field = reach.field;
    char *location = reach.location;
    const long length = reach.length;
    if (level == dbINVALID) return dbINVALID;
    if (level == dbDATABASE_LEVEL || !table) return dbINVALID;
    if (db.record != dbSCRATCH && !table->writeable) {
        elog_log(0, "Table %s is opened read-only\n", table->path);
        return dbINVALID;
    }
    if (!location) return dbINVALID;

    const int type = level != dbFIELD_LEVEL ? 0 : field->tableref ? dbDBPTR : field->ref.attr->type;
    const char *source = s;
    bool as_text;
    if (!s) {
        if (level == dbTABLE_LEVEL) return dbINVALID;
        const char *scratch = lg_resolve::scratch_record(reach.database, table);
        if (!scratch) return dbINVALID;
        source = scratch + (level == dbFIELD_LEVEL ? field->disp : 0);
        as_text = level == dbFIELD_LEVEL && !is_binary(type) && type != dbDBPTR;
    } else {
        as_text = level == dbFIELD_LEVEL && !is_binary(type);
    }

    // Text is one line: no control characters in a text field, or in the
    // text fields of whole records.
    if (s && level == dbFIELD_LEVEL && as_text && type != dbDBPTR &&
        !lg_storage::text_bytes_allowed(s, strnlen(s, static_cast<size_t>(length)), field->ref.attr->name, reach.relation))
        return dbINVALID;
    if (s && level != dbFIELD_LEVEL && !lg_storage::records_text_allowed(s, static_cast<size_t>(length), reach.relation))
        return dbINVALID;

    if (lg_storage::bus_guard_install() != 0) return dbINVALID;
    const bool copied = as_text ? lg_storage::guarded_place(location, static_cast<size_t>(length), source,
                                                            strnlen(source, static_cast<size_t>(length)))
                                : lg_storage::guarded_copy(location, source, static_cast<size_t>(length));
    if (!copied) {
        report_shrunk(reach, db.record);
        return dbINVALID;
    }
    return 0;
}

int dbputx(Dbptr db, void *value) {
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbFIELD_LEVEL || !reach.location) {
        elog_log(0, "Can't resolve db pointer in dbputx: %ld %ld %ld %ld\n", db.database, db.table, db.field,
                 db.record);
        return dbINVALID;
    }
    if (db.record != dbSCRATCH && !reach.table->writeable) {
        elog_log(0, "Table %s is opened read-only and cannot be updated\n", reach.table->name);
        return dbINVALID;
    }
    const Field *field = reach.field;
    const int type = field->tableref ? dbDBPTR : field->ref.attr->type;
    char *fmt = field->tableref ? nullptr : field->ref.attr->fmt;

    if (lg_storage::bus_guard_install() != 0) return dbINVALID;
    bool shrunk;
    const int written = lg_storage::guarded_dbc2d(static_cast<Dbvalue *>(value), reach.location, reach.length, fmt,
                                                  type, &shrunk, nullptr, 0);
    if (shrunk) {
        report_shrunk(reach, db.record);
        return dbINVALID;
    }
    // An overflow still wrote the field; only a refusal wrote nothing.
    return written == dbINVALID ? dbINVALID : 0;
}

}  // extern "C"
