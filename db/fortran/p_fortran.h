// What the Fortran entries share: the four-integer database pointer, the
// narrowing of results to Fortran's 32-bit integers, Fortran texts in and
// out, and the test for an argument passed as integer 0.
#pragma once

#include <cstddef>

#include "lg/fortran.h"
#include "p_db.h"

// The Fortran pointer fdb (four 32-bit integers) widened into *db.
void _fdb2db(const int *fdb, Dbptr *db);
// db narrowed into fdb.  A member that a 32-bit integer cannot hold is
// stored as dbINVALID, with a message registered, and the result is then
// dbINVALID; else 0.
int _db2fdb(Dbptr db, int *fdb);
// True when v is null or its first four bytes are zero: an integer 0 in
// the place of an optional argument.  The bytes are read one at a time,
// so a text argument is read no further than its first non-zero byte.
bool _ptr2zero(const void *v);

namespace lg_fortran {

// v as a Fortran integer; dbINVALID, with a message naming what, when it
// does not fit in 32 bits (a wrapped number would look like a valid one).
int narrow(long v, const char *what);

// The Dbptr of a Fortran pointer argument.
inline Dbptr dbptr_of(const int *fdb) {
    Dbptr db;
    _fdb2db(fdb, &db);
    return db;
}

// An incoming Fortran text of length n as a terminated text without its
// trailing blanks, cut to at most `most` characters; freed with the object.
class CText {
  public:
    CText(const char *src, size_t n, size_t most = static_cast<size_t>(-1));
    ~CText();
    CText(const CText &) = delete;
    CText &operator=(const CText &) = delete;
    char *get() const { return text_; }
    // Null for a text that is empty once its blanks are dropped.
    char *or_null() const { return *text_ ? text_ : nullptr; }

  private:
    char *text_;
};

// src (null counts as empty) into the Fortran variable dst of length n,
// blank-padded, cut to n.
void put_text(char *dst, size_t n, const char *src);

// A Dbptr result into the Fortran pointer fdbr: 0, or dbINVALID when the
// operation failed (its table member dbINVALID) or the pointer does not
// narrow.
int put_result_pointer(Dbptr db, int *fdbr);

}  // namespace lg_fortran
