// lgdb separate: the distinct records of one table that a view (or the
// view on standard input) uses, in record order, handed on as a view.
#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

int cmd_separate(const Args &args) {
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    const std::string &table = args.positional[1];
    Dbptr records = dbseparate(db, const_cast<char *>(table.c_str()));
    if (records.table < 0) {
        elog_log(0, "%s is not one of the tables the view is made of\n", table.c_str());
        dbclose(db);
        return kBadData;
    }
    return emit_view(records);
}

}  // namespace lgdb
