// What lgdb says of a database's locking: the line lgdb tables ends with,
// and the note the writing commands give once for a database that has
// none, where two programs adding records at the same moment can collide.
#include <cstdio>
#include <set>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

std::string locks_of(Dbptr db) {
    char *mode = nullptr;
    if (dbquery(db, dbLOCKS, &mode) != 0 || !mode) return "";
    return mode;
}

}  // namespace

std::string locking_line(Dbptr db) {
    const std::string mode = locks_of(db);
    if (mode == "none") return "locking: none (programs writing at the same time can collide)";
    if (mode == "nfs") {
        char *server = nullptr;
        dbquery(db, dbIDSERVER, &server);
        return "locking: nfs (lock files), ids from " + std::string(server && *server ? server : "no id server");
    }
    return "locking: " + mode;
}

void note_no_locking(Dbptr db, const std::string &name) {
    static std::set<std::string> told;
    if (locks_of(db) != "none" || !told.insert(name).second) return;
    std::fprintf(stderr,
                 "lgdb: note: database %s has no locking, so programs writing it at the same time can collide and "
                 "damage its tables; 'dblocks local' in its descriptor (docs/descriptors-and-schemas.md) or "
                 "DBLOCKS=local gives it locks\n",
                 name.c_str());
}

}  // namespace lgdb
