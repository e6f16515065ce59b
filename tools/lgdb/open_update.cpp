// Opening for the subcommands that write: a database read-write, and
// DATABASE.TABLE names with the table looked up in it.
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int open_for_update(const char *name, Dbptr *db) {
    if (dbopen(const_cast<char *>(name), const_cast<char *>("r+"), db) != 0) return 1;
    return 0;
}

int open_table_for_update(const char *name, Dbptr *db) {
    std::string database, table_name;
    if (split_table_name(name, database, table_name) != 0) return 1;
    if (open_for_update(database.c_str(), db) != 0) return 1;
    Dbptr table = dblookup(*db, nullptr, const_cast<char *>(table_name.c_str()), nullptr, nullptr);
    if (table.table < 0) {
        elog_log(0, "no table %s in database %s%s\n", table_name.c_str(), database.c_str(),
                 did_you_mean(table_name, table_names(*db)).c_str());
        dbclose(*db);
        return 1;
    }
    *db = table;
    return 0;
}

}  // namespace lgdb
