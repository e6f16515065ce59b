// dbunjoin: the base records a view, table or grouped table uses, written
// as exact copies into the same tables of another database, all of them as
// one change: each table's new file written whole beside it, and none put
// in place before all are, so that a failure or a kill half-way leaves the
// target's tables as they were.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/p_storage.h"
#include "storage/table_set_change.h"
#include "views/p_views.h"
#include "views/progress_count.h"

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

// The target's Table of table name, set up; null when it has none.
Table *target_table(Dbptr target, const char *name) {
    lg_resolve::Resolved reach;
    Dbptr t = table_in(target, name);
    if (t.table < 0 || lg_resolve::resolve(Dbptr{t.database, t.table, dbALL, dbALL}, reach) != dbTABLE_LEVEL)
        return nullptr;
    return reach.table;
}

// Writes the records of set, in increasing order, to the new file of
// table name of target; false when the table can't be written at all.  A
// record that can't be read is counted and left out.
bool write_table(Dbptr db, Dbptr target, const char *name, Stbl *set, lg_storage::TableRewrite *out, long *errors,
                 Dbprogress *progress) {
    Dbptr from = table_in(db, name), to = table_in(target, name);
    const std::string path = file_of(to);
    const long size = record_size(to);
    std::vector<char> record(static_cast<size_t>(size) + 1);
    Tbl *numbers = tblstbl(set);
    bool whole = true;
    long i = 0;
    for (; i < maxtbl(numbers) && whole; i++) {
        if (i > 0 && i % lg_views::kProgressChunk == 0) lg_views::progress_add(progress, lg_views::kProgressChunk);
        from.record = static_cast<long>(reinterpret_cast<intptr_t>(gettbl(numbers, i)));
        if (dbget(from, record.data()) != 0) {
            ++*errors;
            continue;
        }
        if (!out->write_records(record.data(), static_cast<size_t>(size))) {
            elog_log(1, "Can't write original record #%ld to new table %s\n", static_cast<long>(from.record),
                     path.c_str());
            ++*errors;
            whole = false;
        }
    }
    // The records of the last chunk begun.
    if (i > 0) lg_views::progress_add(progress, i - (i - 1) / lg_views::kProgressChunk * lg_views::kProgressChunk);
    freetbl(numbers, nullptr);
    return whole;
}

// The tables of names with records to write, found in both databases
// with records of one size, each registered that is not.
bool tables_to_write(Dbptr db, Dbptr target, Arr *map, Tbl *names, std::vector<Table *> *tables,
                     std::vector<const char *> *written) {
    for (long i = 0; i < maxtbl(names); i++) {
        auto *name = static_cast<const char *>(gettbl(names, i));
        if (maxstbl(static_cast<Stbl *>(getarr(map, name))) == 0) continue;
        Dbptr from = table_in(db, name);
        Table *to = target_table(target, name);
        if (from.table < 0 || !to) {
            elog_log(0, "Can't find table %s in both databases\n", name);
            return false;
        }
        const long size = record_size(table_in(target, name));
        if (size <= 0 || size != record_size(from)) {
            elog_log(0, "Records of table %s differ in size between the databases\n", name);
            return false;
        }
        tables->push_back(to);
        written->push_back(name);
    }
    return true;
}

enum class Written { yes, failed, occupied };

// Every table the records come from written to target as one change over
// all of them, under their locks (table_set_change.h): a process killed at
// any instant leaves the target's tables as they were or all of them
// written.  Without overwrite, a table that holds records refuses the
// whole; looked at again under the locks, a record added meanwhile counts.
Written write_tables(Dbptr db, Dbptr target, Arr *map, Tbl *names, int overwrite) {
    std::vector<Table *> tables;
    std::vector<const char *> written;
    if (!tables_to_write(db, target, map, names, &tables, &written)) return Written::failed;
    // Before any lock, which makes the file of a table that has none.
    if (!overwrite && occupied_tables(target, names) > 0) return Written::occupied;
    if (tables.empty()) return Written::yes;
    lg_storage::TableSetChange change(lg_resolve::database_at(target.database), "dbunjoin");
    if (!change.lock(tables)) return Written::failed;
    if (!overwrite && occupied_tables(target, names) > 0) return Written::occupied;
    if (!change.plan(tables)) return Written::failed;
    long errors = 0;
    Dbprogress *progress = lg_views::thread_progress();
    long total = 0;
    for (const char *name : written) total += maxstbl(static_cast<Stbl *>(getarr(map, name)));
    lg_views::progress_start(progress, total);
    for (size_t i = 0; i < tables.size(); i++) {
        const std::string path = file_of(table_in(target, written[i]));
        lg_storage::TableRewrite *out = change.rewrite(tables[i]);
        if (!out || !write_table(db, target, written[i], static_cast<Stbl *>(getarr(map, written[i])), out, &errors,
                                        progress)) {
            elog_log(0, "Can't write to file %s", path.c_str());
            return Written::failed;
        }
    }
    if (!change.commit()) return Written::failed;
    return errors ? Written::failed : Written::yes;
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
    const Written written = write_tables(db, target, map, names, overwrite);
    freetbl(names, nullptr);
    dbfree_untangle(map);
    if (written == Written::occupied && !was_open) dbclose(target);
    return written == Written::yes ? 0 : dbINVALID;
}

}  // extern "C"
