// dbunjoin: the base records a view, table or grouped table uses, written
// as exact copies into the same tables of another database.  Each table
// file is written whole beside the old one and renamed over it, so that a
// failure half-way leaves the old file as it was.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/p_storage.h"
#include "storage/replace_file.h"
#include "views/p_views.h"

namespace {

Dbptr table_in(Dbptr db, const char *name) { return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr); }

std::string file_of(Dbptr table) {
    char *path = nullptr;
    if (dbquery(table, dbTABLE_FILENAME, &path) != 0 || !path) return std::string();
    return path;
}

long record_size(Dbptr table) {
    long size = 0;
    return dbquery(table, dbRECORD_SIZE, &size) < 0 ? 0 : size;
}

bool open_already(char *database) {
    if (dblookup(dbinvalid(), database, nullptr, nullptr, nullptr).database >= 0) return true;
    char absolute[LG_PATH_MAX];
    return abspath(database, absolute) && dblookup(dbinvalid(), absolute, nullptr, nullptr, nullptr).database >= 0;
}

// The target's table already holding records, each registered.
long occupied_tables(Dbptr target, Tbl *names) {
    long occupied = 0;
    for (long i = 0; i < maxtbl(names); i++) {
        Dbptr t = table_in(target, static_cast<char *>(gettbl(names, i)));
        long n = 0;
        if (t.table < 0 || !lg_views::record_count(t, &n) || n == 0) continue;
        errno = EEXIST;
        elog_log(1, "Won't write over existing table file %s", file_of(t).c_str());
        occupied++;
    }
    return occupied;
}

// The open target reads the file now at the path, not the one replaced.
void reread(Dbptr table) {
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(Dbptr{table.database, table.table, dbALL, dbALL}, reach) == dbTABLE_LEVEL && reach.table)
        unmap_table(reach.database, reach.table);
}

enum class Outcome { written, failed, stop };

// Writes the records of set, in increasing order, as table name of target.
Outcome write_table(Dbptr db, Dbptr target, const char *name, Stbl *set, long *errors) {
    Dbptr from = table_in(db, name), to = table_in(target, name);
    if (from.table < 0 || to.table < 0) {
        elog_log(0, "Can't find table %s in both databases\n", name);
        ++*errors;
        return Outcome::failed;
    }
    const std::string path = file_of(to);
    const long size = record_size(to);
    if (size <= 0 || size != record_size(from)) {
        elog_log(0, "Records of table %s differ in size between the databases\n", name);
        ++*errors;
        return Outcome::failed;
    }
    lg_storage::ReplacementFile file(path);
    if (path.empty() || !file.open(0664)) {
        elog_log(1, "Can't write to file %s", path.c_str());
        ++*errors;
        return Outcome::failed;
    }
    std::vector<char> record(static_cast<size_t>(size) + 1);
    Tbl *numbers = tblstbl(set);
    bool whole = true;
    for (long i = 0; i < maxtbl(numbers) && whole; i++) {
        from.record = static_cast<long>(reinterpret_cast<intptr_t>(gettbl(numbers, i)));
        if (dbget(from, record.data()) != 0) {
            ++*errors;
            continue;
        }
        if (file.write(record.data(), static_cast<size_t>(size)) != static_cast<size_t>(size)) {
            elog_log(1, "Can't write original record #%ld to new table %s\n", static_cast<long>(from.record),
                     path.c_str());
            ++*errors;
            whole = false;
        }
    }
    freetbl(numbers, nullptr);
    if (!whole) return Outcome::failed;
    if (!file.close()) {
        elog_log(1, "Can't close file for table %s", path.c_str());
        ++*errors;
        return Outcome::stop;
    }
    if (!file.replace()) {
        elog_log(1, "Can't write to file %s", path.c_str());
        ++*errors;
        return Outcome::failed;
    }
    reread(to);
    return Outcome::written;
}

}  // namespace

extern "C" {

int dbunjoin(Dbptr db, char *database, int overwrite) {
    db.field = db.record = dbALL;
    long n = 0;
    if (!lg_views::record_count(db, &n)) {
        const std::string name = lg_views::table_name(db);
        elog_log(0, "dbunjoin can't count the records of %s", name.empty() ? "(no table)" : name.c_str());
        return dbINVALID;
    }
    char *schema = nullptr;
    if (!database || dbquery(db, dbSCHEMA_NAME, &schema) != 0 || !schema) return dbINVALID;

    struct stat st;
    if (restat(database, &st) != 0 && dbcreate(database, schema, nullptr, nullptr, nullptr) != 0) return dbINVALID;
    const bool was_open = open_already(database);
    Dbptr target{};
    if (dbopen(database, const_cast<char *>("r+"), &target) != 0) return dbINVALID;

    // The tables written are those the records come from: a view's
    // constituents, a base table itself, or what a grouped table's bundles
    // point into.
    Arr *map = nullptr;
    if (dbuntangle(db, &map) != 0) {
        dbfree_untangle(map);
        return dbINVALID;
    }
    Tbl *names = keysarr(map);
    if (!overwrite && occupied_tables(target, names) > 0) {
        freetbl(names, nullptr);
        dbfree_untangle(map);
        if (!was_open) dbclose(target);
        return dbINVALID;
    }
    long errors = 0;
    for (long i = 0; i < maxtbl(names); i++) {
        auto *name = static_cast<const char *>(gettbl(names, i));
        auto *set = static_cast<Stbl *>(getarr(map, name));
        if (maxstbl(set) == 0) continue;
        if (write_table(db, target, name, set, &errors) == Outcome::stop) break;
    }
    freetbl(names, nullptr);
    dbfree_untangle(map);
    return errors ? dbINVALID : 0;
}

}  // extern "C"
