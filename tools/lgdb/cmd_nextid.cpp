// lgdb nextid: one new id of a name, from the database's lastid table or
// its id server, printed.
#include <cstdio>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_nextid(const Args &args) {
    std::string database = args.positional[0], table;
    if (database_of_table(&database, &table) < 0) return kBadData;
    std::string name = args.positional[1];
    Dbptr db;
    if (open_for_update(database.c_str(), &db) != 0) return kBadData;
    Arr *links = nullptr;
    if (dbquery(db, dbLINK_FIELDS, &links) < 0 || !links || !getarr(links, name.c_str())) {
        elog_log(0, "no table of database %s defines the id %s\n", database.c_str(), name.c_str());
        dbclose(db);
        return kBadData;
    }
    const long id = dbnextid(db, name.data());
    dbclose(db);
    if (id < 0) return kBadData;
    std::printf("%ld\n", id);
    return kOk;
}

}  // namespace lgdb
