// Numeric field text read in place in one pass, when it is in the plain
// form: the same value dbd2c gives for that text, without its copies.
// Pure functions of the bytes; safe from any thread.  Readers reach them
// as the first half of the one field read, field_read.h.
#pragma once

namespace lg_storage {

// The text of a field of `width` bytes when it is blanks, an optional
// minus, digits and for reals an optional fraction, then blanks: true with
// the value (a real is the correctly rounded double, as from_chars gives
// it; an integer is what atol reads); false when the text needs the full
// conversion (an exponent, a tab, a NUL, a date, no digits, more digits
// than a long holds for certain).
bool plain_real(const char *text, long width, double *d);
bool plain_integer(const char *text, long width, long *i);

}  // namespace lg_storage
