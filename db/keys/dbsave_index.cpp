// dbsave_index: an index written beside its table file, under the table's
// path followed by the index name, with a label naming the table, the
// index, its flags and its pattern.
#include <string>

#include "keys/p_sort.h"

extern "C" {

int dbsave_index(Dbptr db, Dbindex *dbindex) {
    db.field = dbALL;
    db.record = dbALL;
    Table *table = lg_keys::table_of(db);
    if (!table || !dbindex) return -1;
    if (!table->path || table->rel->transient) {
        elog_log(0, "Can't save an index of table %s, which has no file\n", table->name);
        return -1;
    }
    // The file then holds every record, whoever appended it.
    if (dbupdate_index(dbindex) != 0) return -1;
    std::string label = std::string("#Index ") + table->name + dbindex->name + " " +
                        std::to_string(dbindex->unique) + " " + std::to_string(dbindex->monotonic) + "\n";
    for (long i = 0; i < maxtbl(dbindex->index_jig->pattern); i++) {
        label += static_cast<char *>(gettbl(dbindex->index_jig->pattern, i));
        label += "\n";
    }
    const std::string path = std::string(table->path) + dbindex->name;
    return savetbl(dbindex->index, path.c_str(), label.c_str());
}

}  // extern "C"
