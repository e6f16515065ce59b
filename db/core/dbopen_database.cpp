// Opening by a name that may carry a table: "database", "database.table"
// (a "." in the base name only) or "-" for a view on standard input, and
// the same for a table of a database the caller already holds.
#include <cstring>
#include <string>

#include "open_seams.h"
#include "p_db.h"
#include "p_host.h"

namespace {

bool base_has_dot(const char *name) {
    char base[LG_PATH_MAX];
    dirbase(name, nullptr, base);
    return std::strchr(base, '.') != nullptr;
}

// Opens the database part of "database.table" and looks the table up;
// the record count, or dbINVALID.
long open_dotted(const char *name, char *permissions, Dbptr *result) {
    std::string whole(name);
    size_t dot = whole.rfind('.');
    std::string database = whole.substr(0, dot);
    std::string table = whole.substr(dot + 1);
    Dbptr db;
    if (dbopen(database.data(), permissions, &db) != 0) {
        elog_log(1, "Can't open database %s\n", database.c_str());
        return dbINVALID;
    }
    long count = db_open_lookup_table(db, table.data(), result);
    if (result->table < 0) {
        elog_log(0, "Can't open table %s\n", table.c_str());
        return dbINVALID;
    }
    return count;
}

}  // namespace

extern "C" {

long dbopen_database(char *name, char *permissions, Dbptr *dbp) {
    Dbptr result = dbinvalid();
    long count = 0;
    if (!name) name = const_cast<char *>("");
    if (std::strcmp(name, "-") == 0) {
        count = db_open_stdin_view(&result);
    } else if (!base_has_dot(name)) {
        count = dbopen(name, permissions, &result);
    } else {
        count = open_dotted(name, permissions, &result);
    }
    *dbp = count == dbINVALID ? dbinvalid() : result;
    return count;
}

long dbopen_table(char *name, char *permissions, Dbptr *dbp) {
    Dbptr result = dbinvalid();
    long count;
    if (!name) name = const_cast<char *>("");
    if (std::strcmp(name, "-") == 0) {
        count = db_open_stdin_view(&result);
    } else if (!base_has_dot(name)) {
        count = db_open_lookup_table(*dbp, name, &result);
        if (result.table < 0) {
            elog_log(0, "Can't open table %s\n", name);
            return dbINVALID;
        }
    } else {
        count = open_dotted(name, permissions, &result);
    }
    if (count == dbINVALID) return dbINVALID;
    *dbp = result;
    return count;
}

}  // extern "C"
