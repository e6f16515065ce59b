// dbseparate: a view of the distinct records of one base table that a
// view (or a grouped table, through its bundles) uses, in record order.
#include <string>

#include "views/p_views.h"

extern "C" {

Dbptr dbseparate(Dbptr db, char *tablename) {
    if (!tablename || !*tablename) return dbinvalid();
    Arr *map = nullptr;
    if (dbuntangle(db, &map) != 0) {
        dbfree_untangle(map);
        return dbinvalid();
    }
    Dbptr result = dbinvalid();
    Dbptr parent = db;
    if (auto *set = static_cast<Stbl *>(getarr(map, tablename))) {
        Dbptr table = dblookup(db, nullptr, tablename, nullptr, nullptr);
        if (table.table >= 0) {
            Tbl *numbers = tblstbl(set);
            result = dblist2subset(table, numbers);
            freetbl(numbers, nullptr);
            parent = table;
        }
    }
    std::string step = std::string("dbseparate ") + tablename;
    dbadd2creation(parent, result, step.data());
    dbfree_untangle(map);
    return result;
}

}  // extern "C"
