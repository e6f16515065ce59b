// DATABASE.TABLE given where a command wants a DATABASE (tables, schema,
// verify, nextid): read as the database of that table, and the table,
// instead of opening the table file as a descriptor.
#include <sys/stat.h>

#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

bool same_file(const char *a, const char *b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int database_of_table(std::string *name, std::string *table) {
    std::string database, wanted;
    // Nothing to decide without a dot, nor while messages wait to be said:
    // a failed try is forgotten by clearing the register.
    if (elog_count() != 0 || name->find('.') == std::string::npos) return 0;
    if (split_table_name(name->c_str(), database, wanted) != 0) {
        elog_clear_register(0);
        return 0;
    }
    const bool file = is_file(name->c_str());
    // A descriptor of that name stays a descriptor; a name that is no file
    // at all is the table's when its database is there.
    if (!file && !is_file(database.c_str())) return 0;
    Dbptr db;
    if (open_database(database.c_str(), &db) != 0) {
        elog_clear_register(0);
        return 0;
    }
    const Dbptr t = dblookup(db, nullptr, const_cast<char *>(wanted.c_str()), nullptr, nullptr);
    bool ours = t.table >= 0;
    if (ours && file) {
        char *path = nullptr;
        ours = dbquery(t, dbTABLE_FILENAME, &path) == 0 && path && same_file(path, name->c_str());
    }
    elog_clear_register(0);
    if (!file && !ours) {
        // No such file, beside a database: a table name mistyped.
        char *schema = nullptr;
        dbquery(db, dbSCHEMA_NAME, &schema);
        elog_log(0, "no table %s in database %s of schema %s%s\n", wanted.c_str(), database.c_str(),
                 schema ? schema : "", did_you_mean(wanted, table_names(db)).c_str());
        dbclose(db);
        return -1;
    }
    dbclose(db);
    if (!ours) return 0;
    *name = database;
    *table = wanted;
    return 1;
}

}  // namespace lgdb
