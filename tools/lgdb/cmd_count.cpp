// lgdb count: the number of records of a table, or of those an expression
// holds true for, as one number.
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
        long kept = 0;
        for (db.record = 0; db.record < count; db.record++) {
            long truth = 0;
            if (dbex_eval(db, condition, 0, &truth) == dbINVALID) {
                elog_log(0, "'%s' could not be evaluated on record %ld\n", where, static_cast<long>(db.record));
                status = kBadData;
                break;
            }
            if (truth) kept++;
        }
        dbex_free(condition);
        count = kept;
    }
    if (status == kOk) std::printf("%ld\n", count);
    dbclose(db);
    return status;
}

}  // namespace lgdb
