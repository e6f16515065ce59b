// The Fortran entries that read, write, add, delete and compact whole
// records or fields given as text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "p_fortran.h"
#include "p_resolve.h"

using lg_fortran::CText;
using lg_fortran::dbptr_of;
using lg_fortran::narrow;

extern "C" {

int dbget_(int *fdb, char *text, size_t text_len) {
    const Dbptr db = dbptr_of(fdb);
    if (text_len == 0) return dbget(db, nullptr);
    lg_resolve::Resolved named;
    if (lg_resolve::resolve(db, named) == dbINVALID) {
        lg_fortran::put_text(text, text_len, "");
        return dbINVALID;
    }
    std::vector<char> bytes(static_cast<size_t>(std::max(named.length, 0L)) + 1, '\0');
    const int result = dbget(db, bytes.data());
    lg_fortran::put_text(text, text_len, bytes.data());
    return result;
}

// A field takes the text as dbput pads it; a record or table given less
// text than its length keeps the bytes beyond it, so that its separators
// stay where they are.
int dbput_(int *fdb, char *text, size_t text_len) {
    const Dbptr db = dbptr_of(fdb);
    if (text_len == 0) return dbput(db, nullptr);
    lg_resolve::Resolved named;
    const int level = lg_resolve::resolve(db, named);
    if (level == dbINVALID) return dbINVALID;
    if (level == dbFIELD_LEVEL) {
        CText value(text, text_len);
        return dbput(db, value.get());
    }
    const size_t length = static_cast<size_t>(std::max(named.length, 0L));
    std::vector<char> bytes(std::max(length, text_len) + 1, '\0');
    if (text_len < length && dbget(db, bytes.data()) != 0) return dbINVALID;
    std::memcpy(bytes.data(), text, text_len);
    return dbput(db, bytes.data());
}

int dbadd_(int *fdb, char *text, size_t text_len) {
    const Dbptr db = dbptr_of(fdb);
    if (text_len == 0) return narrow(dbadd(db, nullptr), "record number");
    const int size = dbquery(db, dbRECORD_SIZE, nullptr);
    if (size == dbINVALID) return dbINVALID;
    std::vector<char> record(std::max(static_cast<size_t>(size), text_len) + 1, ' ');
    std::memcpy(record.data(), text, text_len);
    record.back() = '\0';
    return narrow(dbadd(db, record.data()), "record number");
}

int dbaddnull_(int *fdb) { return narrow(dbaddnull(dbptr_of(fdb)), "record number"); }

int dbdelete_(int *fdb) { return dbdelete(dbptr_of(fdb)); }

int dbdestroy_(int *fdb) { return dbdestroy(dbptr_of(fdb)); }

int dbmark_(int *fdb) { return dbmark(dbptr_of(fdb)); }

int dbcrunch_(int *fdb) { return dbcrunch(dbptr_of(fdb)); }

int dbtruncate_(int *fdb, int *n) { return dbtruncate(dbptr_of(fdb), *n); }

}  // extern "C"
