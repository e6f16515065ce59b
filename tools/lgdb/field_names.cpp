// field_names: the fields of a table or view under names that find them
// again (see lgdb.h).
#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

std::vector<std::string> field_names(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    Tbl *fields = nullptr;
    long view = 0;
    dbquery(db, dbTABLE_FIELDS, &fields);
    dbquery(db, dbTABLE_IS_VIEW, &view);
    std::vector<std::string> names;
    for (long i = 0; i < maxtbl(fields); i++) {
        std::string name = static_cast<char *>(gettbl(fields, i));
        Dbptr field = db;
        field.field = i;
        char *base = nullptr;
        if (view && dbquery(field, dbFIELD_BASE_TABLE, &base) == 0 && base) name = std::string(base) + "." + name;
        names.push_back(name);
    }
    return names;
}

}  // namespace lgdb
