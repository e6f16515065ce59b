// lgdb unjoin: the records a view (or the view on standard input) uses,
// written into the same tables of a new database, and one line per table
// with the records written.
#include <cstdio>

#include "lg/db.h"
#include "lgdb.h"
#include "progress.h"
#include "view_pipe.h"

namespace lgdb {

int cmd_unjoin(const Args &args) {
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    const std::string &target = args.positional[1];
    Progress progress("unjoining into " + target);
    int unjoined = 0;
    {
        ProgressWatch watch(progress);
        unjoined = dbunjoin(db, const_cast<char *>(target.c_str()), args.has("--overwrite") ? 1 : 0);
    }
    if (unjoined != 0) {
        dbclose(db);
        return kBadData;
    }
    // The same gathering dbunjoin wrote from, for the account.
    Arr *records = nullptr;
    if (dbuntangle(db, &records) == 0 && records) {
        Tbl *tables = keysarr(records);
        for (long i = 0; i < maxtbl(tables); i++) {
            char *name = static_cast<char *>(gettbl(tables, i));
            std::printf("%s.%s  %ld records\n", target.c_str(), name, maxstbl(static_cast<Stbl *>(getarr(records, name))));
        }
        freetbl(tables, nullptr);
    }
    dbfree_untangle(records);
    dbclose(db);
    return kOk;
}

}  // namespace lgdb
