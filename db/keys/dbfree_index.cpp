// Releasing indexes: one index, and every index of a table (whose records
// are about to be reordered), with the files they were read from.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keys/p_sort.h"
#include "keys/search_level.h"

extern "C" {

void dbfree_index(Dbindex *dbindex) {
    if (!dbindex) return;
    lg_keys::drop_search_level(dbindex);
    dbfree_jig(dbindex->index_jig);
    freetbl(dbindex->index, nullptr);
    std::free(dbindex->name);
    std::free(dbindex->path);
    std::free(dbindex);
}

void dbflush_an_index(char *name, Dbindex *dbindex, Arr *arr) {
    if (dbindex && dbindex->path && unlink(dbindex->path) != 0)
        elog_complain(1, "Can't remove out of date index file %s\n", dbindex->path);
    delarr(arr, name);
    dbfree_index(dbindex);
}

int dbflush_indexes(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    Table *table = lg_keys::table_of(db);
    if (!table) return dbINVALID;
    // The names first: the list changes under each flush.
    Tbl *names = keysarr(table->index_arr);
    std::vector<std::string> kept;
    for (long i = 0; i < maxtbl(names); i++) kept.emplace_back(static_cast<char *>(gettbl(names, i)));
    freetbl(names, nullptr);
    for (std::string &name : kept)
        dbflush_an_index(name.data(), static_cast<Dbindex *>(getarr(table->index_arr, name.c_str())),
                         table->index_arr);
    return 0;
}

}  // extern "C"
