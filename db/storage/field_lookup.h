// Finding a named field of a record that is already resolved: the direct
// way for a plain field of a base table, name lookup and resolution for
// everything else (qualified names, fields of views).
#pragma once

#include <cstring>

#include "p_resolve.h"

namespace lg_storage {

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

// Field name of record db, resolved as record: its pointer in *at (the
// record as given) and, when found, what holds its value in *out (for a
// field of a view, the constituent's relation, table and field).  A plain
// name of a relation with fields of its own is the entry of that name in
// its fields, at its displacement in the record: what dblookup and
// resolution would find, without going through them.
inline FieldFound find_field(FieldMemory *memory, Dbptr db, const lg_resolve::Resolved &record, const char *name,
                             Dbptr *at, lg_resolve::Resolved *out) {
    Relation *relation = record.relation;
    if (relation->direct && record.location) {
        // Only plain names are remembered, so a remembered one needs no
        // look for a qualifying ".".
        Field *field = remembered_field(memory, relation, name);
        if (!field && !std::strchr(name, '.')) {
            field = static_cast<Field *>(getarr(relation->fields_root, name));
            if (!field) return FieldFound::unknown;
            if (is_plain_field(relation, field)) remember_field(memory, relation, name, field);
        }
        if (field && is_plain_field(relation, field)) {
            *at = Dbptr{db.database, db.table, field->id, db.record};
            *out = record;
            out->field = field;
            out->location = record.location + field->disp;
            out->length = field->ref.attr->size;
            out->level = dbFIELD_LEVEL;
            return FieldFound::found;
        }
    }
    *at = dblookup(db, nullptr, nullptr, const_cast<char *>(name), nullptr);
    if (at->field == dbINVALID) return FieldFound::unknown;
    if (lg_resolve::resolve(*at, *out) != dbFIELD_LEVEL || !out->location) return FieldFound::unresolved;
    return FieldFound::found;
}

}  // namespace lg_storage
