// lgdb eval: one expression evaluated on every record of a table, one
// value per line, so a person can see what a condition or computed column
// gives before using it in a subset or listing.
#include <cstdio>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_eval(const Args &args) {
    const char *text = args.positional[1].c_str();
    Dbptr db;
    if (open_table(args.positional[0].c_str(), &db) != 0) return kBadData;
    Expression *tree = nullptr;
    if (compile_expression(db, text, &tree, 0) == dbINVALID) {
        dbclose(db);
        return kBadData;
    }
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    int failed = 0;
    for (db.record = 0; db.record < count; db.record++) {
        std::string value;
        if (!expression_text(db, tree, false, &value)) {
            value = "(failed)";
            failed = 1;
        }
        std::printf("%s\n", value.c_str());
    }
    dbex_free(tree);
    if (failed) elog_log(0, "eval: '%s' could not be evaluated on every record\n", text);
    dbclose(db);
    return failed ? kBadData : kOk;
}

}  // namespace lgdb
