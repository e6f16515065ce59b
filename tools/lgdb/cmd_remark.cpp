// lgdb remark: the remark of one record shown, or text added to it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_remark(int argc, char **argv) {
    char *end = nullptr;
    const long record = argc >= 3 ? std::strtol(argv[2], &end, 10) : -1;
    if (argc < 3 || argc > 4 || !*argv[2] || *end || record < 0) {
        std::fprintf(stderr, "usage: lgdb remark DATABASE.TABLE RECORD [TEXT]\n");
        return 2;
    }
    Dbptr db;
    if (open_table_for_update(argv[1], &db) != 0) return 1;
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    if (record >= count) {
        elog_log(0, "%s has no record %ld (it has %ld)\n", argv[1], record, count);
        dbclose(db);
        return 1;
    }
    db.record = record;
    int status = 0;
    if (argc == 4) {
        std::string text = argv[3];
        status = dbadd_remark(db, text.data()) == 0 ? 0 : 1;
    } else {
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
