// Control characters kept out of text fields.  A record is one line, and
// other programs read these files line by line, so a text value may hold
// no byte below 0x20 but tab; database-pointer and binary fields hold bytes
// and are exempt.
#pragma once

#include <cstddef>

#include "p_db.h"

namespace lg_storage {

// The offset of the first control character (a byte below 0x20 other than
// tab) in the n bytes at text, or -1 when there is none.
long control_character_at(const char *text, size_t n);

// Whether the value text (terminated; null is empty) may be stored in field
// name of relation; when not, registers why, naming the field.
bool text_value_allowed(const char *text, const char *name, const Relation *relation);
// The same for n bytes of text, not terminated.
bool text_bytes_allowed(const char *text, size_t n, const char *name, const Relation *relation);

// Whether the length bytes at bytes, one or more whole records of base
// relation laid end to end (a last partial one counts as far as it goes),
// hold control characters only where the relation's separators put them:
// in no text field, and at a separator position only the separator itself.
// A relation of no fields of its own (a view) passes.  When not, registers
// why, naming the field.
bool records_text_allowed(const char *bytes, size_t length, const Relation *relation);

// Whether one record of relation (its size in bytes) may be appended: the
// same check, but for the last byte when the relation has a record
// separator, which the append puts there.  When not, registers why.
bool record_appendable(const char *record, const Relation *relation);

}  // namespace lg_storage
