// dbget_index: the index of a table on a pattern, from the table's list
// in memory, else from a saved index file that is still valid, else built
// now and kept in the list.
#include <glob.h>

#include <string>
#include <vector>

#include "keys/p_sort.h"

namespace {

// An index of the list whose pattern serves the wanted one: the one of the
// wanted name first, then any (an index on (a, b, c) serves (a, b)).
Dbindex *in_memory(Table *table, const char *name, Tbl *pattern) {
    auto *named = static_cast<Dbindex *>(getarr(table->index_arr, name));
    if (named && cmp_patterns(pattern, named->index_jig->pattern) == 0) return named;
    Tbl *all = valsarr(table->index_arr);
    Dbindex *found = nullptr;
    for (long i = 0; i < maxtbl(all) && !found; i++) {
        auto *candidate = static_cast<Dbindex *>(gettbl(all, i));
        if (cmp_patterns(pattern, candidate->index_jig->pattern) == 0) found = candidate;
    }
    freetbl(all, nullptr);
    return found;
}

// The table's path with the characters glob reads as patterns escaped.
std::string glob_escaped(const char *path) {
    std::string out;
    for (const char *p = path; *p; p++) {
        if (*p == '*' || *p == '?' || *p == '[' || *p == ']' || *p == '\\') out += '\\';
        out += *p;
    }
    return out;
}

Dbindex *from_files(Dbptr db, Table *table, const char *name, Tbl *pattern) {
    glob_t found{};
    const std::string wanted = glob_escaped(table->path) + name + "*";
    if (glob(wanted.c_str(), 0, nullptr, &found) != 0) {
        globfree(&found);
        return nullptr;
    }
    Dbindex *index = nullptr;
    for (size_t i = 0; i < found.gl_pathc && !index; i++) {
        Dbindex *read = dbread_index(db, table, found.gl_pathv[i]);
        if (read && cmp_patterns(pattern, read->index_jig->pattern) == 0) index = read;
    }
    globfree(&found);
    return index;
}

}  // namespace

namespace lg_keys {

int get_index(Dbptr db, Tbl *pattern, Dbindex **index, int64_t deadline, bool *cut_off) {
    *index = nullptr;
    *cut_off = false;
    db.field = dbALL;
    db.record = dbALL;
    Table *table = lg_keys::table_of(db);
    if (!table) {
        elog_log(0, "Must specify database table: db=(%ld,%ld,%ld,%ld)", db.database, db.table, db.field,
                 db.record);
        return dbINVALID;
    }
    std::vector<char> name(static_cast<size_t>(48 * maxtbl(pattern) + 1));
    dbindex_name(db, pattern, name.data());

    if (Dbindex *found = in_memory(table, name.data(), pattern)) {
        *index = found;
        return 0;
    }
    // An empty pattern names no saved index: its glob would take in every
    // file whose name begins with the table file's, other tables' among
    // them, and remove those older than the table.
    if (name[0] && table->fd >= 0 && table->path) {
        if (Dbindex *read = from_files(db, table, name.data(), pattern)) {
            *index = read;
            return 1;
        }
    }
    Dbindex *built = create_index(db, pattern, name.data(), deadline, cut_off);
    if (!built) return dbINVALID;
    // The pattern may have changed the table's list (nothing does today),
    // and a name may be held by an index of another pattern ("#e").
    table = lg_keys::table_of(db);
    dbfree_index(static_cast<Dbindex *>(setarr(table->index_arr, name.data(), built)));
    *index = built;
    return 0;
}

}  // namespace lg_keys

extern "C" {

int dbget_index(Dbptr db, Tbl *pattern, Dbindex **index) {
    bool cut_off = false;
    return lg_keys::get_index(db, pattern, index, 0, &cut_off);
}

}  // extern "C"
