// What a database takes from the environment when its descriptor does not
// say: the default schema name, the locking mode and the id server.
#include <cstdlib>
#include <cstring>

#include "p_db.h"
#include "p_host.h"

extern "C" {

char *default_schema(void) {
    char *name = getenv("SCHEMA_DEFAULT");
    return name ? name : Default_schema;
}

void dbset_locks_from_env(Database *database) {
    const char *mode = getenv("DBLOCKS");
    if (!mode || std::strcmp(mode, "none") == 0) {
        database->locks = DB_LOCKS_NONE;
    } else if (std::strcmp(mode, "nfs") == 0) {
        database->locks = DB_LOCKS_NFS;
    } else {
        database->locks = DB_LOCKS_LOCAL;
    }
}

void dbset_idserver_from_env(Database *database) {
    const char *server = getenv("DBIDSERVER");
    if (server) {
        db_free_text(database->idserver);
        database->idserver = lg_strdup(server, "idserver");
    } else if (database->locks == DB_LOCKS_NFS) {
        // Lock files alone cannot keep ids distinct across hosts.
        elog_die(0, "must specify DBIDSERVER environment variable when DBLOCKS is 'nfs'");
    }
}

}  // extern "C"
