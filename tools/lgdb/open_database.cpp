// Opening what a subcommand names: a database, read-only, refused when
// nothing of it exists, and DATABASE.TABLE names.  The library opens any
// path as a database (a missing one has the default schema and no
// tables), so a mistyped name would otherwise show an empty database.
#include <glob.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

std::string schema_name(Dbptr db) {
    char *name = nullptr;
    return dbquery(db, dbSCHEMA_NAME, &name) == 0 && name ? name : "";
}

// Files named NAME.SOMETHING: table files of some schema, perhaps not
// the one the database opened with.
std::vector<std::string> table_files_of(const std::string &name) {
    std::string pattern;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += ".?*";
    std::vector<std::string> files;
    glob_t g;
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) files.push_back(g.gl_pathv[i]);
    }
    globfree(&g);
    return files;
}

}  // namespace

std::vector<std::string> table_names(Dbptr db) {
    long slots = 0;
    dbquery(db, dbTABLE_COUNT, &slots);
    std::vector<std::string> names;
    for (long t = 0; t < slots; t++) {
        Dbptr table = db;
        table.table = t;
        char *name = nullptr;
        if (dbquery(table, dbTABLE_NAME, &name) == 0 && name) names.push_back(name);
    }
    return names;
}

int open_database(const char *name, Dbptr *db) {
    if (dbopen(const_cast<char *>(name), const_cast<char *>("r"), db) != 0) return 1;
    Arr *files = nullptr;
    if (dbquery(*db, dbDATABASE_FILES, &files) != 0) return 1;
    if (!is_file(name) && cntarr(files) == 0) {
        const std::vector<std::string> others = table_files_of(name);
        if (others.empty()) {
            elog_log(0, "no database %s: there is neither a descriptor file nor a table file of that name\n", name);
        } else {
            // Table files of tables the default schema does not have: the
            // database wants a descriptor that names its schema.
            elog_log(0,
                     "database %s has no descriptor file, and the default schema %s has no table for %s: a "
                     "descriptor file %s naming the schema opens it (docs/descriptors-and-schemas.md)\n",
                     name, schema_name(*db).c_str(), others[0].c_str(), name);
        }
        dbclose(*db);
        return 1;
    }
    return 0;
}

int split_table_name(const char *name, std::string &database, std::string &table) {
    const char *slash = std::strrchr(name, '/');
    const char *dot = std::strrchr(slash ? slash + 1 : name, '.');
    if (!dot || dot == name || dot[1] == 0) {
        elog_log(0, "'%s' names no table: give DATABASE.TABLE\n", name);
        return 1;
    }
    database.assign(name, static_cast<size_t>(dot - name));
    table = dot + 1;
    return 0;
}

int open_table(const char *name, Dbptr *db) {
    std::string database, table;
    if (split_table_name(name, database, table) != 0) return 1;
    if (open_database(database.c_str(), db) != 0) return 1;
    const Dbptr t = dblookup(*db, nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
    if (t.table < 0) {
        elog_log(0, "no table %s in database %s of schema %s%s\n", table.c_str(), database.c_str(),
                 schema_name(*db).c_str(), did_you_mean(table, table_names(*db)).c_str());
        dbclose(*db);
        return 1;
    }
    *db = t;
    if (check_table_file(*db) != 0) {
        dbclose(*db);
        return 1;
    }
    return 0;
}

int check_table_file(Dbptr table) {
    char *path = nullptr, *name = nullptr;
    long size = 0;
    dbquery(table, dbTABLE_NAME, &name);
    dbquery(table, dbRECORD_SIZE, &size);
    if (dbquery(table, dbTABLE_FILENAME, &path) != 0 || !path || size <= 0) return 0;
    // A saved view found by name has its own format, checked as it was read.
    long view = 0;
    if (dbquery(table, dbTABLE_IS_VIEW, &view) == 0 && view) return 0;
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
