// Finding a named field of a record that is already resolved: the direct
// way for a plain field of a base table, name lookup and resolution for
// everything else (qualified names, fields of views).
#pragma once

#include <cstring>

#include "p_db.h"

namespace lg_storage {

// Where a field of a record lies, as dbresolve describes it.
struct Field_place {
    Dbptr at;         // the pointer to the field (record as given)
    Relation *base;   // relation, table and field that hold the value
    Table *table;
    Field *field;
    char *location;
    long length;
};

enum class Field_found { found, unknown, unresolved };

// Field name of record db of relation, whose record starts at record.  A
// plain name of a relation with fields of its own is the entry of that
// name in its fields, at its displacement in record: what dblookup and
// dbresolve would find, without going through them.
inline Field_found find_field(Dbptr db, Relation *relation, Table *table, char *record, const char *name,
                              Field_place *out) {
    if (relation->direct && record && !std::strchr(name, '.')) {
        auto *field = static_cast<Field *>(getarr(relation->fields_root, name));
        if (!field) return Field_found::unknown;
        if (!field->tableref && field->relid == relation->id && field->id >= 0) {
            out->at = Dbptr{db.database, db.table, field->id, db.record};
            out->base = relation;
            out->table = table;
            out->field = field;
            out->location = record + field->disp;
            out->length = field->ref.attr->size;
            return Field_found::found;
        }
    }
    out->at = dblookup(db, nullptr, nullptr, const_cast<char *>(name), nullptr);
    if (out->at.field == dbINVALID) return Field_found::unknown;
    if (dbresolve(out->at, nullptr, &out->base, &out->table, &out->field, &out->location, &out->length) !=
            dbFIELD_LEVEL ||
        !out->location)
        return Field_found::unresolved;
    return Field_found::found;
}

}  // namespace lg_storage
