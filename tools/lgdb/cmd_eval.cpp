// lgdb eval: one expression evaluated on every record of a table, one
// value per line, so a person can see what a condition or computed column
// gives before using it in a subset or listing.
#include <cstdio>
#include <string>

#include "lg/db.h"
#include "lgdb.h"
#include "null_values.h"

namespace lgdb {

int cmd_eval(const Args &args) {
    const char *text = args.positional[1].c_str();
    NullOutput nulls;
    if (const int status = read_null_output(args, &nulls); status != kOk) return status;
    Dbptr db;
    if (open_table(args.positional[0].c_str(), &db) != 0) return kBadData;
    Expression *tree = nullptr;
    if (compile_expression(db, text, &tree, 0) == dbINVALID) {
        dbclose(db);
        return kBadData;
    }
    const NullFields null_fields = NullFields::of_expression(db, tree);
    const std::string null_text = nulls.text ? nulls.text : "-";
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    int failed = 0;
    for (db.record = 0; db.record < count; db.record++) {
        std::string value;
        if (!nulls.stored && null_fields.any_null(db)) {
            value = null_text;
        } else if (!expression_text(db, tree, false, &value)) {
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
