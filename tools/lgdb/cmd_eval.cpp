// lgdb eval: one expression evaluated on every record of a table, one
// value per line, so a person can see what a condition or computed column
// gives before using it in a subset or listing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

// The value of record db in the expression's own type.
std::string value_text(Dbptr db, Expression *tree, int *failed) {
    char buf[32];
    switch (tree->type) {
    case dbBOOLEAN: {
        long v = 0;
        const int code = dbex_eval(db, tree, 0, &v);
        if (code == dbINVALID) break;
        return v ? "true" : "false";
    }
    case dbINTEGER:
    case dbYEARDAY: {
        long v = 0;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) break;
        return std::to_string(v);
    }
    case dbREAL: {
        double v = 0;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) break;
        return strdbl(v, buf);
    }
    case dbTIME: {
        double v = 0;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) break;
        char *t = strtime(v);
        std::string s = t ? t : "";
        std::free(t);
        return s;
    }
    default: {
        char *v = nullptr;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) break;
        std::string s = v ? v : "";
        std::free(v);
        return s;
    }
    }
    *failed = 1;
    return "(failed)";
}

}  // namespace

int cmd_eval(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lgdb eval DATABASE.TABLE EXPRESSION\n");
        return 2;
    }
    Dbptr db;
    if (open_table(argv[1], &db) != 0) return 1;
    if (check_table_file(db) != 0) return 1;
    Expression *tree = nullptr;
    if (dbex_compile(db, argv[2], &tree, 0) == dbINVALID) return 1;
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    int failed = 0;
    for (db.record = 0; db.record < count; db.record++) std::printf("%s\n", value_text(db, tree, &failed).c_str());
    dbex_free(tree);
    if (failed) elog_log(0, "lgdb eval: '%s' could not be evaluated on every record\n", argv[2]);
    return failed;
}

}  // namespace lgdb
