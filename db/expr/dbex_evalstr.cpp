// Compiling, evaluating and releasing an expression in one call, for
// callers that need one value once (a default, a computed constant).
#include "expr/p_eval.h"

extern "C" {

int dbex_evalstr(Dbptr db, char *s, int type, void *value) {
    Expression *tree = nullptr;
    if (dbex_compile(db, s, &tree, type) == dbINVALID || !tree) return dbINVALID;
    const int tree_type = tree->type;
    const int result = dbex_eval(db, tree, 0, value);
    dbex_free(tree);
    if (result == dbINVALID) {
        elog_log(0, "Couldn't evaluate '%s'\n", s ? s : "");
        return dbINVALID;
    }
    return tree_type;
}

}  // extern "C"
