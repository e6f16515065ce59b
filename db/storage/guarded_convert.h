// Field conversions that touch a mapped record only through guarded copies:
// the text is converted on a copy of the field, so that a bus error can cut
// short nothing but a plain copy.
#pragma once

#include "p_db.h"

namespace lg_storage {

// As dbd2c of the field of `length` bytes at location: a dbSTRING goes to
// text (length + 1 bytes) without its trailing blanks, any other type to
// *value.  dbd2c's result; dbINVALID with *shrunk set when the field is no
// longer in the file (nothing registered then).  Readers call
// read_field_value (field_read.h), which comes here for a field too wide
// for its copy on the stack.
int guarded_dbd2c(const char *location, long length, int type, Dbvalue *value, char *text, bool *shrunk);

// As dbc2d into the field of `length` bytes at location.  dbc2d's result;
// dbINVALID with *shrunk set when the field is no longer in the file.
// stored, when given, gets the text now in the field, at most
// stored_room - 1 characters of it, terminated.
int guarded_dbc2d(Dbvalue *value, char *location, long length, char *fmt, int type, bool *shrunk, char *stored,
                  size_t stored_room);

}  // namespace lg_storage
