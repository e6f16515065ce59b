// dbput and dbputx: raw text (or raw bytes) and single binary values written
// in place into a field, a record or a table, guarded against a table file
// that shrank under the mapping.
#include <cstring>

#include "bus_guard.h"
#include "guarded_convert.h"
#include "p_db.h"
#include "p_storage.h"
#include "text_check.h"

namespace {

// Types whose field holds raw bytes rather than text.
bool is_binary(int type) { return type >= dbBFLOAT && type <= dbBINT; }

void report_shrunk(Database *database, Relation *relation, long record) {
    elog_log(1, "table %s in database %s has shrunk unexpectedly: failed to update record #%ld", relation->name,
             database->name, record);
}

}  // namespace

extern "C" {

int dbput(Dbptr db, char *s) {
    Database *database;
    Relation *relation;
    Table *table;
    Field *field;
    char *location;
    long length;
    const int level = dbresolve(db, &database, &relation, &table, &field, &location, &length);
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
        if (!table->scratch) new_scratch(Dbptr{database->id, relation->id, dbALL, dbALL}, table);
        if (!table->scratch) return dbINVALID;
        source = table->scratch + (level == dbFIELD_LEVEL ? field->disp : 0);
        as_text = level == dbFIELD_LEVEL && !is_binary(type) && type != dbDBPTR;
    } else {
        as_text = level == dbFIELD_LEVEL && !is_binary(type);
    }

    // Text is one line: no control characters in a text field, or in the
    // text fields of whole records.
    if (s && level == dbFIELD_LEVEL && as_text && type != dbDBPTR &&
        !lg_storage::text_bytes_allowed(s, strnlen(s, static_cast<size_t>(length)), field->ref.attr->name, relation))
        return dbINVALID;
    if (s && level != dbFIELD_LEVEL && !lg_storage::records_text_allowed(s, static_cast<size_t>(length), relation))
        return dbINVALID;

    if (lg_storage::bus_guard_install() != 0) return dbINVALID;
    const bool copied = as_text ? lg_storage::guarded_place(location, static_cast<size_t>(length), source,
                                                            strnlen(source, static_cast<size_t>(length)))
                                : lg_storage::guarded_copy(location, source, static_cast<size_t>(length));
    if (!copied) {
        report_shrunk(database, relation, db.record);
        return dbINVALID;
    }
    return 0;
}

int dbputx(Dbptr db, void *value) {
    Database *database;
    Relation *relation;
    Table *table;
    Field *field;
    char *location;
    long length;
    if (dbresolve(db, &database, &relation, &table, &field, &location, &length) != dbFIELD_LEVEL || !location) {
        elog_log(0, "Can't resolve db pointer in dbputx: %ld %ld %ld %ld\n", db.database, db.table, db.field,
                 db.record);
        return dbINVALID;
    }
    if (db.record != dbSCRATCH && !table->writeable) {
        elog_log(0, "Table %s is opened read-only and cannot be updated\n", table->name);
        return dbINVALID;
    }
    const int type = field->tableref ? dbDBPTR : field->ref.attr->type;
    char *fmt = field->tableref ? nullptr : field->ref.attr->fmt;

    if (lg_storage::bus_guard_install() != 0) return dbINVALID;
    bool shrunk;
    const int written = lg_storage::guarded_dbc2d(static_cast<Dbvalue *>(value), location, length, fmt, type,
                                                  &shrunk, nullptr, 0);
    if (shrunk) {
        report_shrunk(database, relation, db.record);
        return dbINVALID;
    }
    // An overflow still wrote the field; only a refusal wrote nothing.
    return written == dbINVALID ? dbINVALID : 0;
}

}  // extern "C"
