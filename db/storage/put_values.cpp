// The value loop of dbputv and dbaddv: named values converted into their
// fields in place, the load-date stamp of each base table met, overflow
// reports, all guarded against a table file that shrank under the mapping.
#include "put_values.h"

#include <sys/time.h>

#include <algorithm>
#include <cstring>

#include "bus_guard.h"
#include "field_lookup.h"
#include "guarded_convert.h"
#include "p_storage.h"
#include "text_check.h"

namespace lg_storage {

bool refuses_update(const Table *table, bool scratch) {
    return table && table->fd >= 0 && !table->writeable && !scratch;
}

namespace {

// Reports show at most this much of an overflowing text; a longer one is
// cut to kShownCut characters followed by " ...".
constexpr size_t kShownText = 71;
constexpr size_t kShownCut = 67;

// Base tables of one call whose load-date was stamped.  A call reaching
// more (a view over very many tables) stamps the later ones more than
// once, which changes nothing but the time.
constexpr int kTablesMet = 32;

void shown_text(const char *text, size_t n, char *out) {
    const size_t len = strnlen(text, n);
    if (len > kShownText) {
        std::memcpy(out, text, kShownCut);
        std::memcpy(out + kShownCut, " ...", 5);
    } else {
        std::memcpy(out, text, len);
        out[len] = '\0';
    }
}

void report_overflow(PutTarget target, const char *text, const char *name, long record, const char *relation) {
    if (target == PutTarget::existing_record)
        elog_complain(0, "'%s' overflows field '%s' in record #%ld of %s", text, name, record, relation);
    else
        elog_complain(0, "'%s' overflows field '%s' in new record of %s", text, name, relation);
}

int report_shrunk(PutTarget target, Database *database, Relation *relation, long record) {
    if (target == PutTarget::new_record)
        elog_log(1, "table %s in database %s has shrunk unexpectedly: failed to add new record", relation->name,
                 database->name);
    else
        elog_log(1, "table %s in database %s has shrunk unexpectedly: failed to update record #%ld", relation->name,
                 database->name, record);
    return dbINVALID;
}

// The load-date field of base's record starting at record, or null.
Field *load_date_field(FieldMemory *memory, Relation *base, const char *timedate) {
    Field *field = field_named(memory, base, timedate);
    if (!field || field->tableref || field->relid != base->id) return nullptr;
    return field;
}

}  // namespace

int put_values(Dbptr db, const lg_resolve::Resolved &target_record, PutTarget target, ValueSource &values) {
    Database *database = target_record.database;
    Relation *relation = target_record.relation;
    const bool adding = target == PutTarget::new_record;
    const double now = std_now();
    if (bus_guard_install() != 0) return dbINVALID;
    const char *timedate = database->schema ? database->schema->timedate : nullptr;
    if (timedate && !*timedate) timedate = nullptr;

    Table *met[kTablesMet];
    int met_count = 0;
    FieldMemory *memory = field_memory();
    for (;;) {
        const char *name = values.next_name();
        if (!name) break;
        Dbptr at;
        lg_resolve::Resolved place;
        const FieldFound found = find_field(memory, db, target_record, name, &at, &place);
        if (found == FieldFound::unknown) {
            elog_log(0, "no field %s in table %s.\n", name, relation->name);
            return dbINVALID;
        }
        if (found == FieldFound::unresolved) {
            elog_log(0, "Can't resolve db pointer in %s: %ld %ld %ld %ld\n", values.caller(adding), at.database,
                     at.table, at.field, at.record);
            return dbINVALID;
        }
        Relation *base = place.relation;
        Table *table = place.table;
        Field *field = place.field;
        char *location = place.location;
        const long length = place.length;
        char *record = location - field->disp;
        const bool scratch = table && table->scratch == record;
        if (refuses_update(table, scratch)) {
            elog_log(0, "Table %s is opened read-only and cannot be updated\n", table->path);
            return dbINVALID;
        }

        if (timedate && table && std::find(met, met + met_count, table) == met + met_count) {
            if (met_count < kTablesMet) met[met_count++] = table;
            if (Field *stamped = load_date_field(memory, base, timedate)) {
                Attribute *attribute = stamped->ref.attr;
                Dbvalue stamp;
                if (attribute->type == dbINTEGER || attribute->type == dbYEARDAY) stamp.i = static_cast<long>(now);
                else stamp.d = now;
                bool shrunk;
                guarded_dbc2d(&stamp, record + stamped->disp, attribute->size, attribute->fmt, attribute->type,
                              &shrunk, nullptr, 0);
                if (shrunk) return report_shrunk(target, database, relation, db.record);
            }
            // Writes through the mapping leave the file's times alone.
            if (!scratch && table->fd >= 0 && table->path) utimes(table->path, nullptr);
        }

        const int type = field->tableref ? dbDBPTR : field->ref.attr->type;
        Dbvalue value;
        switch (type) {
        case dbINTEGER:
        case dbYEARDAY:
        case dbREAL:
        case dbTIME:
        case dbDBPTR:
            values.next_value(type, &value);
            break;
        case dbSTRING:
            values.next_value(type, &value);
            if (!text_value_allowed(value.t, name, base ? base : relation)) return dbINVALID;
            break;
        default:
            elog_log(0, "bad type %d set for %s in table %s.\n", type, name, relation->name);
            return dbINVALID;
        }
        char *fmt = field->tableref ? nullptr : field->ref.attr->fmt;

        char stored[kShownText + 2];
        bool shrunk;
        const int written = guarded_dbc2d(&value, location, length, fmt, type, &shrunk, stored, sizeof stored);
        if (shrunk) return report_shrunk(target, database, relation, db.record);
        if (written == 1) {
            char shown[kShownText + 1];
            shown_text(type == dbSTRING ? value.t : stored, static_cast<size_t>(-1), shown);
            report_overflow(target, shown, name, db.record, relation->name);
        } else if (written != 0) {
            // The type was accepted above, so the field's format is what
            // dbc2d refused; it has said so.
            return dbINVALID;
        }
    }
    return 0;
}

}  // namespace lg_storage
