// lgdb nextid: one new id of a name, from the database's lastid table or
// its id server, printed.
#include <cstdio>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_nextid(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lgdb nextid DATABASE NAME\n");
        return 2;
    }
    Dbptr db;
    if (open_for_update(argv[1], &db) != 0) return 1;
    Arr *links = nullptr;
    if (dbquery(db, dbLINK_FIELDS, &links) < 0 || !links || !getarr(links, argv[2])) {
        elog_log(0, "no table of database %s defines the id %s\n", argv[1], argv[2]);
        dbclose(db);
        return 1;
    }
    const long id = dbnextid(db, argv[2]);
    dbclose(db);
    if (id < 0) return 1;
    std::printf("%ld\n", id);
    return 0;
}

}  // namespace lgdb
