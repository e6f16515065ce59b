// The operands of the view operators: their names and record counts, and
// the one-table view that subsets and sorts fill.
#include "p_host.h"
#include "views/p_views.h"

namespace lg_views {

std::string table_name(Dbptr db) {
    db.field = db.record = dbALL;
    char *name = nullptr;
    if (dbquery(db, dbTABLE_NAME, &name) != 0 || !name) return std::string();
    return name;
}

bool is_view(Dbptr db) {
    db.field = db.record = dbALL;
    long view = 0;
    return dbquery(db, dbTABLE_IS_VIEW, &view) == 0 && view;
}

bool record_count(Dbptr db, long *n) {
    db.field = db.record = dbALL;
    *n = 0;
    return dbquery(db, dbRECORD_COUNT, n) >= 0;
}

Dbptr view_over(Dbptr db, char *name, long *row_bytes) {
    std::string table = table_name(db);
    Tbl *tables = newtbl(1);
    pushtbl(tables, table.data());
    Dbptr view = dbtbl2view(db, name, tables);
    freetbl(tables, nullptr);
    if (view.database == dbINVALID || view.table < 0) return dbinvalid();
    if (row_bytes && (dbquery(view, dbRECORD_SIZE, row_bytes) < 0 || *row_bytes <= 0)) {
        dbfree(view);
        return dbinvalid();
    }
    return view;
}

}  // namespace lg_views
