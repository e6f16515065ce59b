// The Fortran entries that open, free and close databases, and the one
// that makes an invalid pointer.
#include "p_fortran.h"

using lg_fortran::CText;
using lg_fortran::dbptr_of;
using lg_fortran::narrow;

namespace {

// The longest name and mode dbopen_ passes on.
constexpr size_t kNameMost = 4095;
// A longer mode is cut to this length by CText, not refused; the same holds for the name. The
// entries that go through open_counted set no such limit.
constexpr size_t kModeMost = 24;

using OpenCall = long (*)(char *, char *, Dbptr *);

// Shared by the two opens that return a count; both have the signature of OpenCall, so the entry
// only chooses the function.
int open_counted(OpenCall open, char *name, char *mode, int *fdb, size_t name_len, size_t mode_len) {
    CText cname(name, name_len), cmode(mode, mode_len);
    Dbptr db = dbptr_of(fdb);
    const long count = open(cname.get(), cmode.get(), &db);
    // The pointer is stored before the count is looked at, so the caller's four integers are
    // overwritten even when the open fails.
    const int narrowed = _db2fdb(db, fdb);
    if (count == dbINVALID) return dbINVALID;
    // The count is returned only if all four members fitted; with a pointer that lost a member,
    // even a good count gives dbINVALID.
    return narrowed == 0 ? narrow(count, "record count") : dbINVALID;
}

}  // namespace

extern "C" {

int dbopen_(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len) {
    CText cname(name, name_len, kNameMost), cmode(mode, mode_len, kModeMost);
    Dbptr db;
    const int result = dbopen(cname.get(), cmode.get(), &db);
    _db2fdb(db, fdb);
    return result;
}

int dbopen_table_(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len) {
    return open_counted(dbopen_table, name, mode, fdb, name_len, mode_len);
}
int dbopen_table__(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len) {
    return dbopen_table_(name, mode, fdb, name_len, mode_len);
}

int dbopen_database_(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len) {
    return open_counted(dbopen_database, name, mode, fdb, name_len, mode_len);
}
int dbopen_database__(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len) {
    return dbopen_database_(name, mode, fdb, name_len, mode_len);
}

// The pointer is widened into a copy, so the caller's integers stay as they were after a free or a
// close.
int dbfree_(int *fdb) { return dbfree(dbptr_of(fdb)); }

int dbclose_(int *fdb) { return dbclose(dbptr_of(fdb)); }

int dbinvalid_(int *fdb) {
    fdb[0] = fdb[1] = fdb[2] = fdb[3] = dbINVALID;
    return 0;
}

}  // extern "C"
