// Opening for the subcommands that write: a database read-write, and
// DATABASE.TABLE names with the table looked up in it.
#include <cstring>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int open_for_update(const char *name, Dbptr *db) {
    if (dbopen(const_cast<char *>(name), const_cast<char *>("r+"), db) != 0) return 1;
    return 0;
}

int open_table_for_update(const char *name, Dbptr *db) {
    const char *slash = std::strrchr(name, '/');
    const char *dot = std::strrchr(slash ? slash + 1 : name, '.');
    if (!dot || dot == name || dot[1] == 0) {
        elog_log(0, "'%s' names no table: give DATABASE.TABLE\n", name);
        return 1;
    }
    const std::string database(name, static_cast<size_t>(dot - name));
    if (open_for_update(database.c_str(), db) != 0) return 1;
    Dbptr table = dblookup(*db, nullptr, const_cast<char *>(dot + 1), nullptr, nullptr);
    if (table.table < 0) {
        elog_log(0, "no table %s in database %s\n", dot + 1, database.c_str());
        dbclose(*db);
        return 1;
    }
    *db = table;
    return 0;
}

}  // namespace lgdb
