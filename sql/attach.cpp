// lg_attach: every table of a database made a table of the connection at
// once, under its own name, by CREATE VIRTUAL TABLE statements whose
// names and arguments are quoted, never pasted.
#include <cstdlib>

#include "lg_sqlite.h"
#include "library_messages.h"
#include "open_databases.h"
#include "table_shape.h"

namespace lg_sql {

namespace {

// Lists the names to attach: with write, those the database's schema query gives; otherwise the
// keys of the array dbtablefiles returns. A failed schema query gives an empty list, not an error.
std::vector<std::string> table_names(Dbptr database, bool write) {
    std::vector<std::string> out;
    if (write) {
        Tbl *tables = nullptr;
        if (dbquery(database, dbSCHEMA_TABLES, &tables) == 0)
            for (long i = 0; i < maxtbl(tables); i++) out.emplace_back(static_cast<const char *>(gettbl(tables, i)));
        return out;
    }
    Arr *files = dbtablefiles(database);
    Tbl *keys = keysarr(files);
    for (long i = 0; i < maxtbl(keys); i++) out.emplace_back(static_cast<const char *>(gettbl(keys, i)));
    // The names are already copied into out, so the list and the array can both go.
    freetbl(keys, nullptr);
    freearr(files, std::free);
    return out;
}

}  // namespace

// Returns the number of statements that succeeded, or -1 with *error set to text from
// sqlite3_mprintf, which the caller frees with sqlite3_free.
int attach_database(sqlite3 *db, const char *database, bool write, char **error) {
    Dbptr opened{};
    std::string why;
    if (!acquire_database(database, write, &opened, &why)) {
        *error = sqlite3_mprintf("%s", why.c_str());
        return -1;
    }
    LibraryMessages messages;
    const std::vector<std::string> names = table_names(opened, write);
    // The messages are dropped, so a listing that finds nothing ends in 0, not -1.
    messages.take();
    int made = 0;
    for (const std::string &name : names) {
        const std::string sql = "CREATE VIRTUAL TABLE IF NOT EXISTS " + quoted_identifier(name) + " USING lg(" +
                                quoted_literal(database) + ", " + quoted_literal(name) + (write ? ", write)" : ")");
        char *failure = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &failure) != SQLITE_OK) {
            *error = sqlite3_mprintf("can't make table %s of %s: %s", name.c_str(), database,
                                     failure ? failure : sqlite3_errmsg(db));
            // Freed only now, because the text above is formatted from it. Tables made by earlier
            // turns of the loop are not dropped here.
            sqlite3_free(failure);
            release_database(opened);
            return -1;
        }
        // A name that already exists counts too, since IF NOT EXISTS succeeds without making
        // anything.
        made++;
    }
    release_database(opened);
    return made;
}

}  // namespace lg_sql
