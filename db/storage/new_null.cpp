// The null record of a relation: every field of its own holding the
// attribute's null value as formatted text, database-pointer fields the
// invalid pointer, and the slots of a view pointing at its constituents'
// null records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/p_storage.h"

namespace {

void put_pointer(char *record, long size, long disp, Dbptr p) {
    // A pointer that would not fit whole inside the record is skipped, and the blanks already
    // there stay.
    if (disp < 0 || disp + static_cast<long>(sizeof p) > size) return;
    // Copied bytewise because a field may start at any offset, aligned for a Dbptr or not.
    std::memcpy(record + disp, &p, sizeof p);
}

// Writes attribute's null value into its field; false when a real or time
// null did not read as a number (the formatted value is written anyway).
bool put_null_value(char *field, const Attribute *attribute) {
    Dbvalue value;
    const int width = static_cast<int>(attribute->size);
    switch (attribute->type) {
    case dbINTEGER:
    case dbYEARDAY:
        value.i = std::atol(attribute->null);
        dbc2d(&value, field, width, attribute->fmt, attribute->type);
        return true;
    case dbREAL:
    case dbTIME: {
        char *end = nullptr;
        value.d = fix_strtod(attribute->null, &end);
        bool number = end != attribute->null && lg_storage::only_blanks(end);
        dbc2d(&value, field, width, attribute->fmt, attribute->type);
        return number;
    }
    case dbSTRING: {
        std::string format;
        if (!lg_storage::checked_format(attribute->fmt, dbSTRING, format)) {
            elog_log(0, "format '%s' can't print a value of type %d\n", okstr(attribute->fmt), dbSTRING);
            return true;
        }
        char text[1024];
        int n = lg_storage::format_value(text, sizeof text, format.c_str(), attribute->null);
        if (n < 0) n = 0;
        if (n > static_cast<int>(sizeof text) - 1 && width > static_cast<int>(sizeof text) - 1) {
            // A field wider than the room: the whole null text, as formatted.
            std::string wide(static_cast<size_t>(n), '\0');
            lg_storage::format_value(wide.data(), wide.size() + 1, format.c_str(), attribute->null);
            sncopy(field, wide.c_str(), width);
            return true;
        }
        sncopy(field, text, width);
        return true;
    }
    case dbDBPTR: {
        long m[4] = {dbINVALID, dbINVALID, dbINVALID, dbINVALID};
        std::sscanf(attribute->null, "%ld %ld %ld %ld", &m[0], &m[1], &m[2], &m[3]);
        Dbptr p{m[0], m[1], m[2], m[3]};
        std::memcpy(field, &p, width < static_cast<int>(sizeof p) ? static_cast<size_t>(width) : sizeof p);
        return true;
    }
    default:
        // Not reached: build_null turns down a relation with such a value
        // (has_null_form) before any field is written.
        return true;
    }
}

// Whether a null value of type can be put in a record.
bool has_null_form(int type) {
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY:
    case dbREAL:
    case dbTIME:
    case dbSTRING:
    case dbDBPTR: return true;
    default: return false;
    }
}

}  // namespace

namespace lg_storage {

const Attribute *null_form_missing(const Relation *relation) {
    for (long i = 0; i < maxtbl(relation->fields_tbl); i++) {
        const auto *field = static_cast<const Field *>(gettbl(relation->fields_tbl, i));
        if (!field || field->relid != relation->id || field->tableref) continue;
        const Attribute *attribute = field->ref.attr;
        if (attribute && attribute->null && !has_null_form(attribute->type)) return attribute;
    }
    return nullptr;
}

int build_null(long d, Relation *relation) {
    // A binary field's bytes are only ever copied, never formatted: a null
    // value given for one has no form in the record.  Without a record to
    // stand for null, what needs one fails rather than meet a false one.
    if (const Attribute *attribute = null_form_missing(relation)) {
        elog_log(0, "no null value specified for type %d", attribute->type);
        return dbINVALID;
    }
    const long size = relation->size > 0 ? relation->size : 0;
    auto *record = static_cast<char *>(lg_malloc(static_cast<size_t>(size) + 1, "nullrecord"));
    std::memset(record, ' ', static_cast<size_t>(size));
    record[size] = '\0';
    if (size > 0) record[size - 1] = '\n';

    int result = 0;
    for (long i = 0; i < maxtbl(relation->fields_tbl); i++) {
        auto *field = static_cast<Field *>(gettbl(relation->fields_tbl, i));
        if (!field || field->relid != relation->id) continue;
        if (field->tableref) {
            Relation *constituent = field->ref.rel;
            if (constituent && constituent != relation)
                put_pointer(record, size, field->disp, Dbptr{d, constituent->id, dbALL, dbNULL});
            continue;
        }
        const Attribute *attribute = field->ref.attr;
        if (!attribute || field->disp < 0 || field->disp + attribute->size > size) continue;
        if (attribute->null) {
            if (!put_null_value(record + field->disp, attribute)) result = dbINVALID;
        } else if (attribute->type == dbDBPTR) {
            put_pointer(record, size, field->disp, dbinvalid());
        }
    }
    std::free(relation->null);
    lg_resolve::store_release(relation->null, record);
    return result;
}

}  // namespace lg_storage

extern "C" {

int new_null(Dbptr db) {
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL) return dbINVALID;
    // make_table reaches build_null with this same lock held, so two builds for one database
    // cannot overlap.
    lg_resolve::SetupLock lock(reach.database);
    return lg_storage::build_null(reach.database->id, reach.relation);
}

}  // extern "C"
