// lgdb remark: the remark of one record shown, or text added to it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

// With two arguments the record's remark is printed, with a third that text is added to it. The
// table is opened for update in both cases, and each return after a successful open closes it
// first.
int cmd_remark(const Args &args) {
    long record = -1;
    if (!whole_number(args.positional[1].c_str(), &record) || record < 0)
        return usage_error(*args.command, "RECORD wants a record number, not '" + args.positional[1] + "'");
    Dbptr db;
    if (open_table_for_update(args.positional[0].c_str(), &db) != 0) return kBadData;
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    // Records count from 0: with a count of 5, record 4 is accepted and 5 refused.
    if (record >= count) {
        elog_log(0, "%s has no record %ld (it has %ld)\n", args.positional[0].c_str(), record, count);
        dbclose(db);
        return kBadData;
    }
    db.record = record;
    int status = 0;
    if (args.positional.size() == 3) {
        std::string text = args.positional[2];
        status = dbadd_remark(db, text.data()) == 0 ? 0 : 1;
    } else {
        // A null remark after a successful call prints nothing and still returns 0.
        char *remark = nullptr;
        if (dbget_remark(db, &remark) != 0) {
            status = 1;
        } else if (remark) {
            std::fputs(remark, stdout);
            std::free(remark);
        }
    }
    dbclose(db);
    return status;
}

}  // namespace lgdb
