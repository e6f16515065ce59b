// Finding a named field of a record that is already resolved: the direct
// way for a plain field of a base table, name lookup and resolution for
// everything else (qualified names, fields of views).
#pragma once

#include <cstring>

#include "p_db.h"

namespace lg_storage {

// Where a field of a record lies, as dbresolve describes it.
struct FieldPlace {
    Dbptr at;         // the pointer to the field (record as given)
    Relation *base;   // relation, table and field that hold the value
    Table *table;
    Field *field;
    char *location;
    long length;
};

enum class FieldFound { found, unknown, unresolved };

// This thread's memory of field lookups; fetched once per call that looks
// up several names.
struct FieldMemory;
FieldMemory *field_memory();

// Same answer as getarr(relation->fields_root, name), remembered in memory
// for the names a program asks for again and again.
Field *field_named(FieldMemory *memory, Relation *relation, const char *name);
// Only what memory holds: null when name was not remembered for relation.
Field *remembered_field(FieldMemory *memory, Relation *relation, const char *name);
void remember_field(FieldMemory *memory, Relation *relation, const char *name, Field *field);

// A field of relation's own, held in its record.
inline bool is_plain_field(const Relation *relation, const Field *field) {
    return !field->tableref && field->relid == relation->id && field->id >= 0;
}

// Field name of record db of relation, whose record starts at record.  A
// plain name of a relation with fields of its own is the entry of that
// name in its fields, at its displacement in record: what dblookup and
// dbresolve would find, without going through them.
inline FieldFound find_field(FieldMemory *memory, Dbptr db, Relation *relation, Table *table, char *record,
                              const char *name, FieldPlace *out) {
    if (relation->direct && record) {
        // Only plain names are remembered, so a remembered one needs no
        // look for a qualifying ".".
        Field *field = remembered_field(memory, relation, name);
        if (!field && !std::strchr(name, '.')) {
            field = static_cast<Field *>(getarr(relation->fields_root, name));
            if (!field) return FieldFound::unknown;
            if (is_plain_field(relation, field)) remember_field(memory, relation, name, field);
        }
        if (field && is_plain_field(relation, field)) {
            out->at = Dbptr{db.database, db.table, field->id, db.record};
            out->base = relation;
            out->table = table;
            out->field = field;
            out->location = record + field->disp;
            out->length = field->ref.attr->size;
            return FieldFound::found;
        }
    }
    out->at = dblookup(db, nullptr, nullptr, const_cast<char *>(name), nullptr);
    if (out->at.field == dbINVALID) return FieldFound::unknown;
    if (dbresolve(out->at, nullptr, &out->base, &out->table, &out->field, &out->location, &out->length) !=
            dbFIELD_LEVEL ||
        !out->location)
        return FieldFound::unresolved;
    return FieldFound::found;
}

}  // namespace lg_storage
