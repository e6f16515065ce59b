// Opening a database: a name already open is shared; otherwise the
// descriptor (or the defaults) names the schema, which is compiled for this
// database alone, and the database takes the next free registry slot.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "p_db.h"
#include "p_host.h"

namespace {

// The open database registered under name or abs, or 0.  Called with the
// registry's mutex held.
Database *registered(const char *name, const char *abs) {
    if (!Databases_root) return nullptr;
    auto *database = static_cast<Database *>(getarr(Databases_root, name));
    if (!database) database = static_cast<Database *>(getarr(Databases_root, abs));
    return database;
}

void take_defaults(Database *database) {
    database->schema_list = lg_strdup(default_schema(), "schema_list");
    database->dbpath = lg_strdup(Default_dbpath, "dbpath");
    dbset_locks_from_env(database);
    dbset_idserver_from_env(database);
}

// Releases a database that never reached the registry, with its schema.
void discard(Database *database) {
    Schema *schema = database->schema;
    if (schema) {
        pthread_mutex_lock(&DB_global_mutex);
        for (long i = maxtbl(Schemas_tbl) - 1; i >= 0; i--) {
            if (gettbl(Schemas_tbl, i) == schema) deltbl(Schemas_tbl, i);
        }
        pthread_mutex_unlock(&DB_global_mutex);
    }
    dbfree_database(database);
    dbfree_schema(schema);
}

}  // namespace

extern "C" {

int dbopen(char *path, char *opentype, Dbptr *db) {
    *db = Dbptr{dbINVALID, dbALL, dbALL, dbALL};
    char abs[LG_PATH_MAX];
    if (!path || !abspath(path, abs)) {
        elog_log(1, "'%s' does not exist", okstr(path));
        return dbINVALID;
    }

    pthread_mutex_lock(&DB_global_mutex);
    Database *open_already = registered(path, abs);
    long shared_id = open_already ? open_already->id : -1;
    pthread_mutex_unlock(&DB_global_mutex);
    if (open_already) {
        db->database = shared_id;
        return 0;
    }

    if (!opentype || (std::strcmp(opentype, "r") != 0 && std::strcmp(opentype, "r+") != 0)) {
        elog_log(0, "Invalid open flag : '%s'\n", okstr(opentype));
        return dbINVALID;
    }

    Database *database = new_database();
    database->name = lg_strdup(path, "database name");
    database->path = lg_strdup(abs, "database path");
    char dir[LG_PATH_MAX];
    dirbase(abs, dir, nullptr);
    database->dir = lg_strdup(dir, "database dir");

    struct stat st;
    int form = -1;  // no descriptor
    if (restat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        if ((form = dbread_descriptor(database, path)) < 0) {
            elog_log(1, "Couldn't read descriptor file '%s'\n", path);
            discard(database);
            return dbINVALID;
        }
    } else {
        errno = 0;
        take_defaults(database);
    }
    database->openperm = lg_strdup(opentype, "openperm");

    const int mark = elog_mark();
    database->schema = open_schema(database->schema_list, database->name);
    if (!database->schema) {
        // A file that is no descriptor (a password file, a table file) is
        // not quoted: its first line would be shown as a schema name.
        // Nor is one whose first line holds a ':' (which once joined
        // schemas): such a line is what a password file starts with.
        if (form == 0 && (!db_file_reads_as_descriptor(path) || std::strchr(database->schema_list, ':'))) {
            elog_flush(0, mark);
            elog_log(0,
                     "%s is not a database descriptor: it is neither a parameter file (starting with '#') nor a "
                     "schema name (one word, without ':') with at most a table path on the next line\n",
                     path);
        }
        discard(database);
        return dbINVALID;
    }
    // Ready before it can be found: another thread may resolve it at once.
    database->tables_tbl = newtbl(2 * maxtbl(database->schema->rels_tbl));

    pthread_mutex_lock(&DB_global_mutex);
    // Two threads opening one new name at once share the first registered.
    Database *winner = registered(path, abs);
    long winner_id = winner ? winner->id : -1;
    long id = -1;
    if (!winner) {
        for (int i = 0; i < DB_MAX_DATABASES; i++) {
            int slot = (Database_Id + i) % DB_MAX_DATABASES;
            if (!Database_List[slot]) {
                id = slot;
                break;
            }
        }
        if (id >= 0) {
            if (!Databases_root) Databases_root = newarr(nullptr);
            database->id = id;
            Database_List[id] = database;
            setarr(Databases_root, database->name, database);
            if (std::strcmp(database->name, database->path) != 0) {
                setarr(Databases_root, database->path, database);
            }
            Database_Id = static_cast<int>(id + 1);
        }
    }
    pthread_mutex_unlock(&DB_global_mutex);

    if (winner) {
        discard(database);
        db->database = winner_id;
        return 0;
    }
    if (id < 0) {
        elog_log(0, "Too many ( > %d ) databases open", DB_MAX_DATABASES);
        discard(database);
        return dbINVALID;
    }
    db->database = id;
    // A writer finishes what a dead writer left before it changes anything.
    if (std::strcmp(opentype, "r+") == 0) settle_left_changes(database);
    return 0;
}

int LGdbopen(char *path, char *opentype, Dbptr *db) { return dbopen(path, opentype, db); }

}  // extern "C"
