// lgdb dump: the library's own debugging dump of a database (its schema,
// then the database and its open tables) or of one table's relation.
#include <cstdio>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_dump(const Args &args) {
    const std::string &name = args.positional[0];
    size_t slash = name.rfind('/');
    bool table = name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
    Dbptr db;
    if ((table ? open_table(name.c_str(), &db) : open_database(name.c_str(), &db)) != 0) return kBadData;
    dbshow(db);
    std::fflush(stdout);
    dbclose(db);
    return kOk;
}

}  // namespace lgdb
