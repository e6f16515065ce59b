// lgdb sever: a view (or the view on standard input) without one of its
// tables, each remaining row once, handed on as a view.
#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

int cmd_sever(const Args &args) {
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    Dbptr rest = dbsever(db, const_cast<char *>(args.positional[1].c_str()), nullptr);
    if (rest.table < 0) {
        dbclose(db);
        return kBadData;
    }
    return emit_view(rest);
}

}  // namespace lgdb
