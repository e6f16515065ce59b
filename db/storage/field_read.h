// Reading a field's text as a value of its type, the one way every reader
// of records does it: a number in the plain form straight from the record
// in one pass, any other text converted by dbd2c on a copy, and every
// touch of a mapped record under the bus-error guard.
#pragma once

#include "p_resolve.h"
#include "storage/bus_guard.h"
#include "storage/guarded_convert.h"
#include "storage/plain_number.h"

namespace lg_storage {

// How the read of one field went.
enum class FieldRead {
    read,     // the value is in *value, a dbSTRING's text in out
    refused,  // the text is no value of its type (dbd2c failed): *value as dbd2c left it, nothing registered
    shrunk,   // the field has left the file: nothing read, nothing registered
    failed,   // read_field_at only: the pointer reached no field to read, or its record is damaged or gone;
              // registered why
};

// The text of a field of `width` bytes at text read in place when it is a
// number of type's plain form (plain_number.h): true with the value, in
// value->i for dbINTEGER and dbYEARDAY, value->d for dbREAL and dbTIME.
// false for any other text or type: then only dbd2c knows its value.  It
// touches the bytes unguarded, for callers that already run in a guarded
// stretch of their own or read a copy.  The forms with a double or a long
// are the same for a caller that keeps the value so, a real or time, an
// integer or year-day.
inline bool plain_value(const char *text, long width, double *d) { return plain_real(text, width, d); }
inline bool plain_value(const char *text, long width, long *i) { return plain_integer(text, width, i); }
inline bool plain_value(const char *text, long width, int type, Dbvalue *value) {
    switch (type) {
    case dbREAL:
    case dbTIME:
        return plain_value(text, width, &value->d);
    case dbINTEGER:
    case dbYEARDAY:
        return plain_value(text, width, &value->i);
    default:
        return false;
    }
}

// Whether the text of a field of type, a type dbd2c converts, can be no
// value of it, so that reading it fails: only a real's (a time reads any
// text, an integer what atol makes of it, a string as it stands).
inline bool can_be_refused(int type) { return type == dbREAL; }

// The text of length bytes at text, bytes that cannot fault (a copy, or
// memory of the library's own), read as type: as dbd2c reads it, a
// dbSTRING without its trailing blanks into out (length + 1 bytes), any
// other type into *value.  read or refused.  converted_value is the same
// without the plain number tried first.
FieldRead converted_value(const char *text, long length, int type, Dbvalue *value, char *out);
inline FieldRead text_value(const char *text, long length, int type, Dbvalue *value, char *out) {
    if (type == dbSTRING) {
        copystrip(out, text, length > 0 ? length : 0);
        return FieldRead::read;
    }
    if (plain_value(text, length, type, value)) return FieldRead::read;
    return converted_value(text, length, type, value, out);
}

// The same of the field of `length` bytes at location, in a mapped record:
// the plain number in place, any other text converted on a copy (on the
// stack, or for a very wide field through guarded_dbd2c), both under the
// guard, which must be installed (bus_guard_install); shrunk when the
// field has left the file, with out and *value untouched.  Inline, so
// that the plain number, the common case, costs the caller one guarded
// stretch and no further call; read_field_copy is the copy alone.
FieldRead read_field_copy(const char *location, long length, int type, Dbvalue *value, char *out);
inline FieldRead read_field_value(const char *location, long length, int type, Dbvalue *value, char *out) {
    if (type == dbREAL || type == dbTIME || type == dbINTEGER || type == dbYEARDAY) {
        bool plain = false;
        if (!run_guarded([&] { plain = plain_value(location, length, type, value); })) return FieldRead::shrunk;
        if (plain) return FieldRead::read;
    }
    return read_field_copy(location, length, type, value, out);
}

// Field pointer at read as type (the field's own type), reached as dbget
// reaches it: resolved, the guard installed, its record checked for the
// separator, then read with read_field_value.  failed when any of that
// fails, registered as dbget registers it (a field that has left the
// file: "table %s in database %s has shrunk unexpectedly: ...").  out,
// for a dbSTRING, holds the field's width plus one.
FieldRead read_field_at(Dbptr at, int type, Dbvalue *value, char *out);

// What dbget and read_field_at do before they touch the bytes db names:
// resolve it, with "*stack*db pointer (...) doesn't resolve to data" for
// a pointer that names none (the level, or dbINVALID after registering
// why); then, with the level resolved, install the guard and check that a
// record of a table file, or a field of its own, ends in its separator (0,
// or dbINVALID after registering why; a fault in the check is left to the
// read that follows, which meets it again).
int reach_to_read(Dbptr db, lg_resolve::Resolved &reach);
int ready_to_read(Dbptr db, const lg_resolve::Resolved &reach);

// Registers "failed to read field %s at record #%ld in table %s" with the
// system error: a field whose text is no value of its type.  dbINVALID.
int report_unread_field(const char *field, long record, const char *table);

// Registers "table %s in database %s has shrunk unexpectedly: failed to
// read record #%ld" with the system error.  dbINVALID.
int report_shrunk_read(const Database *database, const Relation *relation, long record);

}  // namespace lg_storage
