// The rows of the function table that read the database around the
// record: its number, the null value of a field, and the path of the
// external file the record names.
#include <cstdlib>
#include <string>

#include "expr/p_funct.h"
#include "p_host.h"
#include "storage/p_storage.h"

namespace lg_funct {

// The field is looked for in the record's own table first, then in the
// first table of the database that has it; none gives the empty text.
char *null_value(Dbptr db, const char *name) {
    char *field_name = const_cast<char *>(name);
    Dbptr f = dblookup(db, nullptr, nullptr, field_name, const_cast<char *>("dbNULL"));
    if (f.field < 0) {
        Tbl *tables = dbtables(db, field_name);
        if (maxtbl(tables) == 0) return lg_strdup("", "null");
        f = dblookup(db, nullptr, static_cast<char *>(gettbl(tables, 0)), field_name, const_cast<char *>("dbNULL"));
        if (f.field < 0) return lg_strdup("", "null");
    }
    long size = 0;
    if (dbquery(f, dbFIELD_SIZE, &size) < 0 || size < 0) return lg_strdup("", "null");
    // A pointer field is copied raw and unterminated: the buffer is zeroed
    // so that whatever is copied ends.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    if (dbget(f, text.data()) != 0) return lg_strdup("", "null");
    return lg_strdup(strtrim(text.data()), "null");
}

long record_number(Dbptr db) { return static_cast<long>(db.record); }

// The path whole, however long (dbextfile's buffer holds 4095 characters).
char *ex_dbfilename(Dbptr db) {
    std::string path;
    lg_storage::external_file(db, nullptr, path);
    return lg_strdup(path.c_str(), "extfile");
}

char *ex_dbextfile(Dbptr db, const char *table) {
    std::string path;
    lg_storage::external_file(db, table, path);
    return lg_strdup(path.c_str(), "extfile");
}

}  // namespace lg_funct
