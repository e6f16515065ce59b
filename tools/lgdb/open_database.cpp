// Opening what a subcommand names: a database, read-only, refused when
// nothing of it exists, and DATABASE.TABLE names.  The library opens any
// path as a database (a missing one has the default schema and no
// tables), so a mistyped name would otherwise show an empty database.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int open_database(const char *name, Dbptr *db) {
    if (dbopen(const_cast<char *>(name), const_cast<char *>("r"), db) != 0) return 1;
    Arr *files = nullptr;
    if (dbquery(*db, dbDATABASE_FILES, &files) != 0) return 1;
    if (!is_file(name) && cntarr(files) == 0) {
        elog_log(0, "no database %s: there is neither a descriptor file nor a table file of that name\n", name);
        dbclose(*db);
        return 1;
    }
    return 0;
}

int open_table(const char *name, Dbptr *db) {
    const char *slash = std::strrchr(name, '/');
    const char *dot = std::strrchr(slash ? slash + 1 : name, '.');
    if (!dot || dot == name || dot[1] == 0) {
        elog_log(0, "'%s' names no table: give DATABASE.TABLE\n", name);
        return 1;
    }
    const std::string database(name, static_cast<size_t>(dot - name));
    const std::string table(dot + 1);
    if (open_database(database.c_str(), db) != 0) return 1;
    return dbopen_table(const_cast<char *>(table.c_str()), const_cast<char *>("r"), db) < 0 ? 1 : 0;
}

int open_whole_table(const char *name, Dbptr *db) {
    if (open_table(name, db) != 0) return 1;
    if (check_table_file(*db) == 0) return 0;
    dbclose(*db);
    return 1;
}

int check_table_file(Dbptr table) {
    char *path = nullptr, *name = nullptr;
    long size = 0;
    dbquery(table, dbTABLE_NAME, &name);
    dbquery(table, dbRECORD_SIZE, &size);
    if (dbquery(table, dbTABLE_FILENAME, &path) != 0 || !path || size <= 0) return 0;
    // The length alone tells: a count that merely differs from it may be
    // another process appending.
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size % size != 0) {
        elog_log(0, "%s: %lld bytes are not a whole number of %s records of %ld bytes\n", path,
                 static_cast<long long>(st.st_size), name, size);
        return 1;
    }
    // A file that is there but can't be read also reads as empty.
    return dbtable_check(table) == 0 ? 0 : 2;
}

}  // namespace lgdb
