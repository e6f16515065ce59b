// dbdestroy: every file of a database removed (its tables, their lock
// files and its descriptor) and the database closed.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "p_host.h"
#include "storage/p_storage.h"

namespace {

// A path that access() does not find counts as success, so a table that has no lock file adds no
// error. The message must hold one %s, which takes the path.
int remove_file(const std::string &path, const char *message) {
    if (access(path.c_str(), F_OK) != 0) return 0;
    if (unlink(path.c_str()) == 0) return 0;
    elog_log(1, message, path.c_str());
    return dbINVALID;
}

}  // namespace

extern "C" {

int dbdestroy(Dbptr db) {
    // Widened to the whole database, so a pointer to one table or record still destroys
    // everything.
    db.table = db.field = db.record = dbALL;
    long writeable = 0;
    if (dbquery(db, dbDATABASE_IS_WRITEABLE, &writeable) != 0 || !writeable) {
        elog_log(0, "Can't destroy a database opened read-only.\n");
        return dbINVALID;
    }
    Tbl *tables = nullptr;
    dbquery(db, dbSCHEMA_TABLES, &tables);
    std::vector<std::string> names;
    for (long i = 0; i < maxtbl(tables); i++) names.emplace_back(static_cast<char *>(gettbl(tables, i)));
    int result = 0;
    for (std::string &name : names) {
        // Messages logged from here on by a failed lookup are dropped by the flush below, and that
        // table is skipped without changing the result.
        const int mark = elog_mark();
        Dbptr t = dblookup(db, nullptr, name.data(), nullptr, nullptr);
        long transient = 0;
        char *path = nullptr;
        if (t.table < 0 || dbquery(t, dbTABLE_IS_TRANSIENT, &transient) != 0 ||
            dbquery(t, dbTABLE_FILENAME, &path) != 0 || !path) {
            elog_flush(0, mark);
            continue;
        }
        if (transient) continue;
        const std::string file = path;
        // Failures are OR-ed in, so one file that stays behind does not stop the rest: 0 |
        // dbINVALID | 0 is still dbINVALID.
        result |= remove_file(file, "Couldn't remove file %s\n");
        char *lock = dblockname(file.c_str());
        result |= remove_file(lock, "Couldn't remove lock file %s\n");
        std::free(lock);
    }
    char *descriptor = nullptr;
    if (dbquery(db, dbDATABASE_FILENAME, &descriptor) == 0 && descriptor)
        result |= remove_file(descriptor, "Couldn't remove descriptor file %s\n");
    // Closed last, as the queries above need the database open; "|" rather than "||" runs dbclose
    // even after a failed removal.
    return result | dbclose(db);
}

}  // extern "C"
