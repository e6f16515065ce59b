// The per-thread memory of field lookups by name: reading the same fields
// of every record of a table asks for the same few names millions of times,
// and a search of the field map for each costs more than the reading.
#include <cstdint>
#include <cstring>
#include <memory>

#include "field_lookup.h"

namespace lg_storage {

namespace {

struct Remembered {
    const Relation *relation;
    const char *name;  // the caller's text, by address
    Field *field;
    long id;           // the field's id when it was remembered
};

constexpr size_t kRemembered = 64;  // a power of two


size_t slot_of(const Relation *relation, const char *name) {
    const auto key = reinterpret_cast<uintptr_t>(name) ^ (reinterpret_cast<uintptr_t>(relation) >> 4);
    return (key ^ (key >> 7) ^ (key >> 13)) & (kRemembered - 1);
}

}  // namespace

struct FieldMemory {
    Remembered slots[kRemembered];
};

namespace {
// Only a pointer in thread-local storage, the memory itself on the heap:
// the bus guard's recovery point is initial-exec, which makes the loader
// place the library's whole thread-local block in the static TLS room when
// a program loads the library later (an interpreter importing it), and
// that room holds a few hundred bytes, not this block's 2 KiB.
thread_local std::unique_ptr<FieldMemory> this_thread;
}  // namespace

FieldMemory *field_memory() {
    if (!this_thread) this_thread = std::make_unique<FieldMemory>();
    return this_thread.get();
}

Field *remembered_field(FieldMemory *memory, Relation *relation, const char *name) {
    const Remembered &r = memory->slots[slot_of(relation, name)];
    // A remembered field counts only while it is still this relation's
    // field with that id (a freed relation's memory may be reused) and the
    // caller's text still says its name (a buffer may be reused too).  The
    // remembered pointer is not followed until the relation's own list
    // shows it is still one of its fields.
    if (r.relation != relation || r.name != name || !r.field) return nullptr;
    const Tbl *fields = relation->fields_tbl;
    if (!fields || r.id < 0 || r.id >= fields->count || reinterpret_cast<Field **>(fields->data)[r.id] != r.field)
        return nullptr;
    const char *field_name = lg_resolve::field_name(r.field);
    return field_name && std::strcmp(field_name, name) == 0 ? r.field : nullptr;
}

void remember_field(FieldMemory *memory, Relation *relation, const char *name, Field *field) {
    memory->slots[slot_of(relation, name)] = Remembered{relation, name, field, field->id};
}

Field *field_named(FieldMemory *memory, Relation *relation, const char *name) {
    if (Field *field = remembered_field(memory, relation, name)) return field;
    auto *field = static_cast<Field *>(getarr(relation->fields_root, name));
    if (field) remember_field(memory, relation, name, field);
    return field;
}

}  // namespace lg_storage
