// Evaluating a compiled tree on one record: the driver that counts the
// walk's failures, stores the value or the failure value in the caller's
// representation and gives the value's truth.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expr/p_eval.h"
#include "p_host.h"

using namespace lg_expr;

namespace {

void store(int type, Exvalue v, void *vresult) {
    switch (type) {
    case dbBOOLEAN:
    case dbINTEGER:
    case dbYEARDAY:
        *static_cast<long *>(vresult) = v.i;
        break;
    case dbREAL:
    case dbTIME:
        *static_cast<double *>(vresult) = v.d;
        break;
    default:
        *static_cast<char **>(vresult) = v.s ? lg_strdup(v.s, "expression value") : nullptr;
        break;
    }
}

}  // namespace

extern "C" {

int _dbex_eval(Dbptr db, Expression *ex, int setflag, void *vresult) {
    if (!ex || ex->type < dbBOOLEAN || ex->type > dbSTRING) {
        elog_log(0, "expression has no value: %s\n", ex ? "its type is not a value type" : "no expression");
        return dbINVALID;
    }
    if (Exdebug.load(std::memory_order_relaxed)) {
        std::fputs("\tRPN: ", stdout);
        exshow_expression(ex, 1);
        std::fputc('\n', stdout);
    }
    // This evaluation's count; an enclosing evaluation's is put back after.
    const int enclosing = Db_ex_err;
    Db_ex_err = 0;
    int result;
    {
        Evaluation ev(db, setflag);
        const Exvalue v = eval_node(ev, ex);
        if (Db_ex_err != 0) {
            if (vresult) store(ex->type, failure_value(ex->type), vresult);
            result = dbINVALID;
        } else {
            if (vresult) store(ex->type, v, vresult);
            switch (ex->type) {
            case dbREAL:
            case dbTIME:
                result = v.d != 0.0;  // a NaN is true
                break;
            case dbSTRING:
                result = v.s && *v.s;
                break;
            default:
                result = v.i != 0;
                break;
            }
        }
    }
    Db_ex_err = enclosing;
    return result;
}

int dbex_eval(Dbptr db, Expression *ex, int setflag, void *vresult) { return _dbex_eval(db, ex, setflag, vresult); }

}  // extern "C"
