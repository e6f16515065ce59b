// The Fortran entries of the database services: remarks, ids, settings and
// the files that records name.
#include <algorithm>
#include <cstdlib>

#include "p_fortran.h"

using lg_fortran::CText;
using lg_fortran::dbptr_of;
using lg_fortran::narrow;
using lg_fortran::put_text;

extern "C" {

// The remark loses its trailing blanks in CText, and the status is narrowed, so one too wide for
// 32 bits comes back as dbINVALID.
int dbadd_remark_(int *fdb, char *text, size_t text_len) {
    CText remark(text, text_len);
    return narrow(dbadd_remark(dbptr_of(fdb), remark.get()), "remark status");
}
int dbadd_remark__(int *fdb, char *text, size_t text_len) { return dbadd_remark_(fdb, text, text_len); }

int dbget_remark_(int *fdb, char *text, size_t text_len) {
    // Starts null so that, if no remark is handed back, put_text fills text with blanks and free
    // does nothing.
    char *remark = nullptr;
    const int result = dbget_remark(dbptr_of(fdb), &remark);
    put_text(text, text_len, remark);
    std::free(remark);
    return result;
}
int dbget_remark__(int *fdb, char *text, size_t text_len) { return dbget_remark_(fdb, text, text_len); }

int dbnextid_(int *fdb, char *name, size_t name_len) {
    CText cname(name, name_len);
    return narrow(dbnextid(dbptr_of(fdb), cname.get()), "id");
}

int dbset_(int *fdb, int *code, char *value, size_t value_len) {
    CText cvalue(value, value_len);
    if (*code == dbDEADLINE) {
        // The seconds come as a text; a blank one clears the deadline.
        double seconds = 0;
        // strtod reads a blank text as 0, while "30.5" padded with blanks gives 30.5.
        if (cvalue.get()) seconds = std::strtod(cvalue.get(), nullptr);
        return dbset(dbptr_of(fdb), *code, &seconds);
    }
    return dbset(dbptr_of(fdb), *code, cvalue.get());
}

int dbfilename_(int *fdb, char *path, size_t path_len) {
    char filename[LG_PATH_MAX];
    // Terminated up front, so a call that writes no name leaves path blank rather than filled from
    // uninitialised memory.
    filename[0] = '\0';
    const int result = dbfilename(dbptr_of(fdb), filename);
    put_text(path, path_len, filename);
    return result;
}

int dbextfile_(int *fdb, char *tablename, char *path, int *tablename_len, int *path_len, size_t tablename_hidden,
               size_t path_hidden) {
    // The smaller of the stated and the hidden length counts: 80 stated for a 10-character
    // variable gives 10. The sign is tested before the cast, because -1 as size_t would be huge
    // and min would then pick the hidden length.
    const size_t table_n = *tablename_len < 0 ? 0 : std::min(static_cast<size_t>(*tablename_len), tablename_hidden);
    const size_t path_n = *path_len < 0 ? 0 : std::min(static_cast<size_t>(*path_len), path_hidden);
    CText table(tablename, table_n);
    char filename[LG_PATH_MAX];
    filename[0] = '\0';
    const int result = dbextfile(dbptr_of(fdb), table.get(), filename);
    put_text(path, path_n, filename);
    return result;
}

}  // extern "C"
