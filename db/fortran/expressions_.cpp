// The Fortran entries of compiled expressions: the value of an evaluation
// goes to an INTEGER, a DOUBLE PRECISION or a CHARACTER variable by the
// expression's type.
#include <cstdlib>

#include "p_fortran.h"

using lg_fortran::CText;
using lg_fortran::dbptr_of;

extern "C" {

// The text is copied without its trailing blanks and the copy is freed on return. The type is
// passed on by value, and the tree goes straight into the caller's variable, to be handed back
// later to dbex_eval_ and dbex_free_.
int dbex_compile_(int *fdb, char *expression, Expression **tree, int *type, size_t expression_len) {
    CText text(expression, expression_len);
    return dbex_compile(dbptr_of(fdb), text.get(), tree, *type);
}
// Some Fortran compilers add a second underscore to a name that already contains one, so each such
// entry exists under both spellings.
int dbex_compile__(int *fdb, char *expression, Expression **tree, int *type, size_t expression_len) {
    return dbex_compile_(fdb, expression, tree, type, expression_len);
}

int dbex_eval_(int *fdb, Expression **tree, int *setflag, void *result, size_t result_len) {
    const Dbptr db = dbptr_of(fdb);
    Expression *ex = *tree;
    const int type = ex ? ex->type : 0;
    switch (type) {
    case dbBOOLEAN:
    case dbINTEGER:
    case dbYEARDAY: {
        long value = 0;
        const int status = dbex_eval(db, ex, *setflag, &value);
        const int narrowed = lg_fortran::narrow(value, "expression value");
        *static_cast<int *>(result) = narrowed;
        return narrowed == dbINVALID && value != dbINVALID ? dbINVALID : status;
    }
    case dbREAL:
    case dbTIME: {
        double value = 0;
        const int status = dbex_eval(db, ex, *setflag, &value);
        *static_cast<double *>(result) = value;
        return status;
    }
    case dbSTRING: {
        char *value = nullptr;
        const int status = dbex_eval(db, ex, *setflag, &value);
        lg_fortran::put_text(static_cast<char *>(result), result_len, value);
        std::free(value);
        return status;
    }
    default:
        // The variable's type follows the tree's: a tree of no value type (0
        // when the compile failed) has no variable to go to, and the
        // variable is left as it was.
        elog_log(0, "Unknown data type in dbex_eval_: %d\n", type);
        return dbINVALID;
    }
}
int dbex_eval__(int *fdb, Expression **tree, int *setflag, void *result, size_t result_len) {
    return dbex_eval_(fdb, tree, setflag, result, result_len);
}

int dbex_free_(Expression **tree) { return dbex_free(*tree); }
int dbex_free__(Expression **tree) { return dbex_free_(tree); }

}  // extern "C"
