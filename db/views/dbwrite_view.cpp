// dbwrite_view: a view, or a base table seen as a one-table view, written
// to a stream as a text header (view, database, constituent tables) and
// then the rows as raw pointers in the machine's byte order.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "p_host.h"
#include "views/p_saved_views.h"
#include "views/p_views.h"

namespace {

// The database's descriptor path as the header names it: absolute, so
// the view reads back from any working directory.
bool write_database_line(FILE *file, const Database *database) {
    char path[LG_PATH_MAX];
    if (!abspath(database->name, path)) return false;
    return std::fprintf(file, "#Database %s %ld\n", path, database->id) >= 0;
}

bool write_view(FILE *file, const lg_resolve::Resolved &at) {
    Relation *relation = at.relation;
    if (std::fprintf(file, "#View %s\n", relation->name) < 0) return false;
    if (!write_database_line(file, at.database)) return false;
    for (long i = 0; i < maxtbl(relation->relref_tbl); i++) {
        auto *ref = static_cast<RelRef *>(gettbl(relation->relref_tbl, i));
        if (std::fprintf(file, "#Table %s %ld\n", ref->rel->name, ref->rel->id) < 0) return false;
    }
    if (std::fputs("#\n", file) < 0) return false;
    const size_t size = at.table->size;
    const char *data = lg_resolve::table_data(at.table);
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// A base table: one pointer per record, written a block at a time.
bool write_table(FILE *file, const lg_resolve::Resolved &at, Dbptr db) {
    if (std::fprintf(file, "#View View0\n") < 0) return false;
    if (!write_database_line(file, at.database)) return false;
    if (std::fprintf(file, "#Table %s %ld\n#\n", at.relation->name, at.relation->id) < 0) return false;
    const long count = lg_resolve::load_relaxed(at.table->count);
    constexpr long kBlock = 4096;
    std::vector<Dbptr> block;
    block.reserve(kBlock);
    for (long r = 0; r < count; r++) {
        block.push_back(Dbptr{db.database, db.table, dbALL, r});
        if (static_cast<long>(block.size()) == kBlock || r == count - 1) {
            if (std::fwrite(block.data(), sizeof(Dbptr), block.size(), file) != block.size()) return false;
            block.clear();
        }
    }
    return true;
}

}  // namespace

extern "C" {

long dbwrite_view(Dbptr db, FILE *file) {
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved at;
    if (!file || lg_resolve::resolve(db, at) != dbTABLE_LEVEL || !at.table) {
        elog_log(0, "Can't write view -- invalid db pointer.\n");
        return dbINVALID;
    }
    errno = 0;
    if (at.relation->view) {
        if (!write_view(file, at) || std::fflush(file) != 0) {
            elog_log(1, "failed to write view %s", at.relation->name);
            return dbINVALID;
        }
    } else if (!write_table(file, at, db) || std::fflush(file) != 0) {
        elog_log(1, "failed to write view of table %s", at.relation->name);
        return dbINVALID;
    }
    return 0;
}

}  // extern "C"
