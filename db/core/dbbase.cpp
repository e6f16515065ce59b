// The base record behind a row: a base table's pointer as it is, or for a
// view row the stored pointer of one constituent, named by table or by the
// field asked about.
#include <cstring>

#include "p_db.h"

namespace {

// The stored pointer of constituent `table` in the view row db.
Dbptr constituent_record(Dbptr db, const char *table) {
    Dbptr result = dbinvalid();
    if (dbgetv(db, nullptr, table, &result, static_cast<char *>(nullptr)) != 0) return dbinvalid();
    return result;
}

}  // namespace

extern "C" {

Dbptr dbbase(Dbptr db, char *table) {
    // A grouped view's rows stand for many records, not one.
    if (dblookup(db, nullptr, nullptr, const_cast<char *>("bundle"), nullptr).field != dbINVALID) {
        return dbinvalid();
    }
    long view = 0;
    if (dbquery(db, dbTABLE_IS_VIEW, &view) != 0) return dbinvalid();
    const bool named = table && *table;

    if (!view) {
        char *name = nullptr;
        if (!named) return db;
        if (dbquery(db, dbTABLE_NAME, &name) == 0 && std::strcmp(name, table) == 0) return db;
        return dbinvalid();
    }

    if (named) return constituent_record(db, table);
    if (db.field >= 0) {
        char *base_table = nullptr;
        if (dbquery(db, dbFIELD_BASE_TABLE, &base_table) != 0) return dbinvalid();
        return constituent_record(db, base_table);
    }
    // Neither table nor field: only a view of a single constituent says
    // which record is meant.
    Tbl *constituents = nullptr;
    if (dbquery(db, dbVIEW_TABLES, &constituents) != 0 || maxtbl(constituents) != 1) return dbinvalid();
    return constituent_record(db, static_cast<char *>(gettbl(constituents, 0)));
}

}  // extern "C"
