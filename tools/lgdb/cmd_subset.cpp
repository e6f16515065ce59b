// lgdb subset: the records of a table (or of the view on standard input)
// for which an expression is true, handed on as a view.
#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

int cmd_subset(const Args &args) {
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    const char *expression = args.positional[1].c_str();
    // Compiled here first for the account of a misspelt field name.
    Expression *tree = nullptr;
    if (compile_expression(db, expression, &tree, dbBOOLEAN) == dbINVALID) {
        dbclose(db);
        return kBadData;
    }
    dbex_free(tree);
    Dbptr kept = dbsubset(db, const_cast<char *>(expression), nullptr);
    if (kept.table < 0) {
        dbclose(db);
        return kBadData;
    }
    return emit_view(kept);
}

}  // namespace lgdb
