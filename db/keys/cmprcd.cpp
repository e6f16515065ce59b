// The record comparisons of checked insertion: whether a new record repeats
// an existing one, and whether its keys are null, with the fields whose
// null value is a real value for them (an open end of an interval).
#include <cstring>
#include <string>

#include "p_resolve.h"

namespace {

// What record db holds for field, in place, and the null record's bytes;
// false when db names no record or the relation has no such field.
struct FieldBytes {
    const char *value = nullptr;
    const char *null = nullptr;
    long size = 0;
};

bool field_bytes(Dbptr db, const char *name, FieldBytes &out) {
    db.field = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbRECORD_LEVEL || !reach.location || !reach.relation) return false;
    const Field *field = static_cast<const Field *>(getarr(reach.relation->fields_root, name));
    if (!field || field->tableref || !field->ref.attr) return false;
    const char *null = lg_resolve::null_record(reach.database, reach.relation);
    if (!null) return false;
    out.value = reach.location + field->disp;
    out.null = null + field->disp;
    out.size = field->ref.attr->size;
    return true;
}

bool is_null(Dbptr db, const std::string &name) {
    FieldBytes bytes;
    return field_bytes(db, name.c_str(), bytes) && std::memcmp(bytes.value, bytes.null, bytes.size) == 0;
}

bool null_is_open_end(const std::string &name) { return name == "offdate" || name == "endtime"; }

bool null_is_value_in_alternate(const std::string &name) {
    static const char *const kNames[] = {"instype", "band", "digital", "ncalib", "ncalper", "offdate", "endtime"};
    for (const char *exempt : kNames)
        if (name == exempt) return true;
    return false;
}

// A key text as a range start::end, or as a plain field (end empty).
void split_range(const char *text, std::string &start, std::string &end) {
    const char *colons = std::strstr(text, "::");
    if (!colons) {
        start = text;
        end.clear();
        return;
    }
    start.assign(text, static_cast<size_t>(colons - text));
    end = colons + 2;
}

}  // namespace

extern "C" {

char *cmprcd(Dbptr new_record, Dbptr existing, char *timedate) {
    new_record.field = existing.field = dbALL;
    lg_resolve::Resolved fresh, old;
    if (lg_resolve::resolve(new_record, fresh) != dbRECORD_LEVEL || !fresh.location ||
        lg_resolve::resolve(existing, old) != dbRECORD_LEVEL || !old.location || !fresh.relation)
        return nullptr;
    const char *null = lg_resolve::null_record(fresh.database, fresh.relation);
    Tbl *fields = fresh.relation->fields_tbl;
    for (long i = 0; i < maxtbl(fields); i++) {
        const Field *field = static_cast<const Field *>(gettbl(fields, i));
        if (!field || field->tableref || !field->ref.attr) continue;
        const char *name = field->ref.attr->name;
        const long size = field->ref.attr->size;
        const char *mine = fresh.location + field->disp;
        if (std::memcmp(mine, old.location + field->disp, static_cast<size_t>(size)) == 0) continue;
        if (null && std::memcmp(mine, null + field->disp, static_cast<size_t>(size)) == 0) continue;
        if (timedate && *timedate && std::strcmp(name, timedate) == 0) continue;
        return const_cast<char *>(name);
    }
    return nullptr;
}

int nullfield(Dbptr db, Tbl *key) {
    std::string start, end;
    for (long i = 0; i < maxtbl(key); i++) {
        split_range(static_cast<const char *>(gettbl(key, i)), start, end);
        if (end.empty()) {
            if (is_null(db, start) && !null_is_open_end(start)) return 1;
        } else {
            if (is_null(db, start)) return 1;
            if (is_null(db, end) && !null_is_open_end(end)) return 1;
        }
    }
    return 0;
}

int allnull(Dbptr db, Tbl *key) {
    std::string start, end;
    for (long i = 0; i < maxtbl(key); i++) {
        split_range(static_cast<const char *>(gettbl(key, i)), start, end);
        if (!end.empty()) {
            if (is_null(db, start)) return 1;
            start = end;
        }
        if (!is_null(db, start) || null_is_value_in_alternate(start)) return 0;
    }
    return 1;
}

int null_idfield(Dbptr db, Tbl *keys, char *idfield) {
    if (maxtbl(keys) != 1 || !idfield) return 0;
    const char *only = static_cast<const char *>(gettbl(keys, 0));
    return only && std::strcmp(only, idfield) == 0 && is_null(db, idfield) ? 1 : 0;
}

}  // extern "C"
