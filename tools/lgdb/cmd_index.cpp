// lgdb index: the index of a table on a key pattern, found in memory,
// read from a saved file or built, shown as its name, its size and whether
// its keys are distinct; with --save written beside the table file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "progress.h"

namespace lgdb {

namespace {

// Whether no two neighbouring entries of a sorted index have equal keys.
bool distinct(Dbindex *index) {
    for (long i = 1; i < maxtbl(index->index); i++)
        if (dbcmp_sort(dbkey(index, i - 1) - 8, dbkey(index, i) - 8, index) == 0) return false;
    return true;
}

}  // namespace

int cmd_index(const Args &args) {
    const bool save = args.has("--save");
    Dbptr db;
    if (open_table(args.positional[0].c_str(), &db) != 0) return kBadData;
    Tbl *pattern = newtbl(static_cast<long>(args.positional.size() - 1));
    for (size_t i = 1; i < args.positional.size(); i++) pushtbl(pattern, const_cast<char *>(args.positional[i].c_str()));
    Dbindex *index = nullptr;
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    // The library builds and saves the index in one call each: the line
    // says what is under way rather than how far it has come.
    Progress progress(std::string("indexing ") + args.positional[0]);
    progress.update(count);
    const int got = dbget_index(db, pattern, &index);
    progress.clear();
    int status = 0;
    if (got < 0) {
        status = 1;
    } else {
        char *table_name = nullptr;
        dbquery(db, dbTABLE_NAME, &table_name);
        std::printf("index %s of %s: %ld entries, unique %d, keys %s\n", index->name, table_name,
                    maxtbl(index->index), index->unique, distinct(index) ? "all distinct" : "repeated");
        if (got == 1) std::printf("read from %s\n", index->path);
        if (save) {
            char *path = nullptr;
            dbquery(db, dbTABLE_FILENAME, &path);
            progress.update(count);
            const int saved = dbsave_index(db, index);
            progress.clear();
            if (saved != 0) status = 1;
            else std::printf("saved to %s%s\n", path, index->name);
        }
    }
    freetbl(pattern, nullptr);
    dbclose(db);
    return status;
}

}  // namespace lgdb
