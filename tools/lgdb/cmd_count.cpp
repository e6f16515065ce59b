// lgdb count: the number of records of a table, or of those an expression
// holds true for (tested by worker threads), as one number.
#include <cstdio>

#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

int cmd_count(const Args &args) {
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    const char *where = args.value("--where");
    int status = kOk;
    if (where) {
        Expression *condition = nullptr;
        if (compile_expression(db, where, &condition, dbBOOLEAN) == dbINVALID) {
            dbclose(db);
            return kBadData;
        }
        // Compiled above for its messages; the records are then tested by
        // the library's threaded subset.
        Dbptr kept = dbsubset(db, const_cast<char *>(where), nullptr);
        if (kept.table < 0) {
            status = kBadData;
        } else {
            dbquery(kept, dbRECORD_COUNT, &count);
            dbfree(kept);
        }
        dbex_free(condition);
    }
    if (status == kOk) std::printf("%ld\n", count);
    dbclose(db);
    return status;
}

}  // namespace lgdb
