// Calling the built-in functions from the walk: the arguments evaluated in
// order and handed on in the representation of the row's argument type,
// in the one shape that the row's kind and result type give.
#include <cstdlib>

#include "expr/p_eval.h"
#include "p_host.h"

namespace lg_expr {

namespace {

// The C++ types in which values are passed to and from functions; kNone stands for a type that has
// none of them and leads to a refused call.
enum Rep { kNone, kLong, kDouble, kText };

// Has to agree with the member of Exvalue that holds each type, because the callers below pick a,
// d or s parameters and function signatures from this answer.
Rep rep_of(int type) {
    switch (type) {
    case dbBOOLEAN:
    case dbINTEGER:
    case dbYEARDAY:
        return kLong;
    case dbREAL:
    case dbTIME:
        return kDouble;
    case dbSTRING:
        return kText;
    default:
        return kNone;
    }
}

// Takes over a text result: a null one counts a failure and reads as "".
Exvalue text_result(Evaluation &ev, char *s) {
    Exvalue v;
    // The failure is counted and the walk goes on with an empty text, so the functions further up
    // never receive a null from here. The literal is not handed to keep, which is for results the
    // evaluation takes over.
    if (!s) {
        Evaluation::fail();
        v.s = const_cast<char *>("");
    } else {
        v.s = ev.keep(s);
    }
    return v;
}

// fmt must hold exactly one %s, for the function's name. The placeholder lets the walk continue,
// while the counted failure makes _dbex_eval return dbINVALID whatever is computed from it.
Exvalue refuse(Evaluation &, const Expression *node, const char *fmt, const Function &f) {
    elog_log(0, fmt, f.name);
    Evaluation::fail();
    return placeholder(node->type);
}

Exvalue unrecognized(Evaluation &, const Expression *node, const Function &f) {
    elog_log(0, "unrecognized argument type %d to function %s\n", f.argtype, f.name);
    Evaluation::fail();
    return placeholder(node->type);
}

// The arguments of a call, evaluated in order.
struct Args {
    // Four slots match the largest call made below, exFUNCTION4.
    Exvalue v[4];
    int n = 0;
};

Args arguments(Evaluation &ev, const Expression *node, int want) {
    Args a;
    // Cleared first, so that a slot without an argument does not hold an indeterminate value.
    for (auto &x : a.v) x.i = 0;
    const long have = node->expr_tbl ? maxtbl(node->expr_tbl) : 0;
    // Arguments beyond the fourth are not evaluated, which keeps the index inside the array.
    for (long i = 0; i < have && i < 4; i++) a.v[a.n++] = eval_node(ev, static_cast<Expression *>(gettbl(node->expr_tbl, i)));
    // With two arguments where three are wanted, the failure is counted here and the caller still
    // makes its call; the count alone decides that the evaluation as a whole fails.
    if (a.n < want) {
        elog_log(0, "expression has no value: %d of %d arguments\n", a.n, want);
        Evaluation::fail();
    }
    return a;
}

Exvalue call1(Evaluation &ev, const Expression *node, const Function &f, Exvalue a) {
    const Rep in = rep_of(f.argtype);
    if (in == kNone) return unrecognized(ev, node, f);
    // The result type picks the implementation pointer (intf, dblf or strf) and the argument type
    // picks the signature it is cast to. A row with a real argument and a text result is called as
    // char *(double). The table's types must match the real function, since a call through a wrong
    // signature is undefined.
    switch (rep_of(f.type)) {
    case kLong:
        if (in == kLong) return of_long(fn_cast<long (*)(long)>(f.intf)(a.i));
        if (in == kDouble) return of_long(fn_cast<long (*)(double)>(f.intf)(a.d));
        // kNone was turned away above, so what is neither long nor double can only be text.
        return of_long(fn_cast<long (*)(const char *)>(f.intf)(a.s));
    case kDouble:
        if (in == kLong) return of_double(fn_cast<double (*)(long)>(f.dblf)(a.i));
        if (in == kDouble) return of_double(fn_cast<double (*)(double)>(f.dblf)(a.d));
        return of_double(fn_cast<double (*)(const char *)>(f.dblf)(a.s));
    case kText:
        if (in == kLong) return text_result(ev, fn_cast<char *(*)(long)>(f.strf)(a.i));
        if (in == kDouble) return text_result(ev, fn_cast<char *(*)(double)>(f.strf)(a.d));
        return text_result(ev, fn_cast<char *(*)(const char *)>(f.strf)(a.s));
    default:
        return unrecognized(ev, node, f);
    }
}

// Numeric results are supported for real arguments only, text results for real or text ones. A
// function with another signature needs a new branch here as well as its table row.
Exvalue call2(Evaluation &ev, const Expression *node, const Function &f, const Args &a) {
    const Rep in = rep_of(f.argtype);
    switch (rep_of(f.type)) {
    case kDouble:
        if (in != kDouble) return refuse(ev, node, "unimplemented argument type to 2-argument function returning real: %s", f);
        return of_double(fn_cast<double (*)(double, double)>(f.dblf)(a.v[0].d, a.v[1].d));
    case kLong:
        if (in != kDouble)
            return refuse(ev, node, "unimplemented argument type to 2-argument function returning integer: %s", f);
        return of_long(fn_cast<long (*)(double, double)>(f.intf)(a.v[0].d, a.v[1].d));
    case kText:
        if (in == kDouble)
            return text_result(ev, fn_cast<char *(*)(double, double)>(f.strf)(a.v[0].d, a.v[1].d));
        if (in == kText)
            return text_result(ev, fn_cast<char *(*)(const char *, const char *)>(f.strf)(a.v[0].s, a.v[1].s));
        return refuse(ev, node, "unimplemented argument type to 2-argument function returning string: %s", f);
    default:
        return unrecognized(ev, node, f);
    }
}

// Wider than call2 in one way: a real result may also come from three texts. An integer result
// still needs real arguments.
Exvalue call3(Evaluation &ev, const Expression *node, const Function &f, const Args &a) {
    const Rep in = rep_of(f.argtype);
    switch (rep_of(f.type)) {
    case kDouble:
        if (in == kDouble)
            return of_double(fn_cast<double (*)(double, double, double)>(f.dblf)(a.v[0].d, a.v[1].d, a.v[2].d));
        if (in == kText)
            return of_double(fn_cast<double (*)(const char *, const char *, const char *)>(f.dblf)(
                a.v[0].s, a.v[1].s, a.v[2].s));
        return refuse(ev, node, "unimplemented argument type to 3-argument function returning real: %s", f);
    case kText:
        if (in == kDouble)
            return text_result(
                ev, fn_cast<char *(*)(double, double, double)>(f.strf)(a.v[0].d, a.v[1].d, a.v[2].d));
        if (in == kText)
            return text_result(ev, fn_cast<char *(*)(const char *, const char *, const char *)>(f.strf)(
                                       a.v[0].s, a.v[1].s, a.v[2].s));
        return refuse(ev, node, "unimplemented argument type to 3-argument function returning string: %s", f);
    case kLong:
        if (in != kDouble)
            return refuse(ev, node, "unimplemented argument type to 3-argument function returning integer: %s", f);
        return of_long(fn_cast<long (*)(double, double, double)>(f.intf)(a.v[0].d, a.v[1].d, a.v[2].d));
    default:
        return unrecognized(ev, node, f);
    }
}

// Functions of this kind get the record pointer of the current evaluation and no other argument.
Exvalue dbcall0(Evaluation &ev, const Expression *node, const Function &f) {
    switch (rep_of(f.type)) {
    case kLong: return of_long(fn_cast<long (*)(Dbptr)>(f.intf)(ev.db));
    case kDouble: return of_double(fn_cast<double (*)(Dbptr)>(f.dblf)(ev.db));
    case kText: return text_result(ev, fn_cast<char *(*)(Dbptr)>(f.strf)(ev.db));
    default: return unrecognized(ev, node, f);
    }
}

// Two pairings have no branch: an integer result from a text, and a text result from an integer.
// They leave the switch by break and are refused at the end.
Exvalue dbcall1(Evaluation &ev, const Expression *node, const Function &f, Exvalue a) {
    const Rep in = rep_of(f.argtype);
    switch (rep_of(f.type)) {
    case kLong:
        if (in == kLong) return of_long(fn_cast<long (*)(Dbptr, long)>(f.intf)(ev.db, a.i));
        if (in == kDouble) return of_long(fn_cast<long (*)(Dbptr, double)>(f.intf)(ev.db, a.d));
        break;
    case kText:
        if (in == kDouble) return text_result(ev, fn_cast<char *(*)(Dbptr, double)>(f.strf)(ev.db, a.d));
        if (in == kText) return text_result(ev, fn_cast<char *(*)(Dbptr, const char *)>(f.strf)(ev.db, a.s));
        break;
    case kDouble:
        if (in == kLong) return of_double(fn_cast<double (*)(Dbptr, long)>(f.dblf)(ev.db, a.i));
        if (in == kDouble) return of_double(fn_cast<double (*)(Dbptr, double)>(f.dblf)(ev.db, a.d));
        if (in == kText) return of_double(fn_cast<double (*)(Dbptr, const char *)>(f.dblf)(ev.db, a.s));
        break;
    default:
        break;
    }
    return unrecognized(ev, node, f);
}

// The implementation pointer a call of row f uses.
bool has_implementation(const Function &f, int kind) {
    // Aggregates are called through dblf whatever result type their row names, so that is the
    // pointer to test.
    if (kind == exAGGREGATE) return f.dblf != nullptr;
    switch (rep_of(f.type)) {
    case kLong: return f.intf != nullptr;
    case kDouble: return f.dblf != nullptr;
    case kText: return f.strf != nullptr;
    default: return true;  // refused below with the argument message
    }
}

}  // namespace

// The row number was put in the node by act_call. Row and implementation are checked before the
// switch, so a call that fails these checks evaluates none of its arguments.
Exvalue eval_call(Evaluation &ev, Expression *node) {
    const long row = node->value.i;
    if (row < 0 || row >= LGnfunctions) return no_value(ev, node, format("function row %ld", row));
    const Function &f = LGFunctions[row];
    if (!has_implementation(f, node->kind)) {
        elog_log(0, "function %s has no implementation\n", f.name);
        Evaluation::fail();
        return placeholder(node->type);
    }

    switch (node->kind) {
    case exAGGREGATE: {
        Expression *argument = node->expr_tbl && maxtbl(node->expr_tbl) > 0
                                   ? static_cast<Expression *>(gettbl(node->expr_tbl, 0))
                                   : nullptr;
        // The argument is handed over as a tree, not as a value, because the aggregate has to
        // evaluate it on records of its own choosing. Without an argument the function receives
        // null.
        return of_double(fn_cast<double (*)(Dbptr, Expression *)>(f.dblf)(ev.db, argument));
    }
    case exFUNCTION0:
        if (rep_of(f.type) != kDouble) return unrecognized(ev, node, f);
        // Needs no cast, as dblf is called here with the signature it is declared with.
        return of_double(f.dblf());
    case exFUNCTION1: {
        const Args a = arguments(ev, node, 1);
        return call1(ev, node, f, a.v[0]);
    }
    // The arguments are evaluated before call2 looks at the types, so failures inside them are
    // counted even when the call is then refused.
    case exFUNCTION2: return call2(ev, node, f, arguments(ev, node, 2));
    case exFUNCTION3: return call3(ev, node, f, arguments(ev, node, 3));
    case exFUNCTION4: {
        // Only the all-real form exists for four arguments. The check comes first here, so a
        // refused call evaluates nothing.
        if (rep_of(f.type) != kDouble || rep_of(f.argtype) != kDouble) return unrecognized(ev, node, f);
        const Args a = arguments(ev, node, 4);
        return of_double(
            fn_cast<double (*)(double, double, double, double)>(f.dblf)(a.v[0].d, a.v[1].d, a.v[2].d, a.v[3].d));
    }
    case exPATSUB: {
        // The type check must come before value.regexp is read, since the value is a union and
        // holds a compiled pattern only in an exREGEXP node.
        if (rep_of(f.type) != kText || !node->right || node->right->type != exREGEXP) return unrecognized(ev, node, f);
        const Exvalue text = eval_node(ev, node->left);
        // Evaluated after the text, in argument order; a node without a replacement uses the
        // string placeholder.
        const Exvalue replacement = node->x3 ? eval_node(ev, node->x3) : placeholder(dbSTRING);
        // Null texts are passed as empty ones, so the function can rely on two real strings. The
        // compiled pattern stays owned by the tree, and dbex_free releases it.
        return text_result(ev, fn_cast<char *(*)(const char *, regex_t *, const char *)>(f.strf)(
                                   text.s ? text.s : "", node->right->value.regexp,
                                   replacement.s ? replacement.s : ""));
    }
    case exDBFUNCTION0: return dbcall0(ev, node, f);
    case exDBFUNCTION1: {
        const Args a = arguments(ev, node, 1);
        return dbcall1(ev, node, f, a.v[0]);
    }
    default:
        // Reached when a node of a kind with no case above is sent here; it is answered as having
        // no value, with its kind number in the message.
        return no_value(ev, node, format("a call of kind %d", node->kind));
    }
}

}  // namespace lg_expr
