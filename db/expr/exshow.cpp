// Printing compiled expressions and values on standard output for
// debugging: trees in postfix order, with or without node types.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "expr/p_eval.h"

namespace {

const char *function_name(long row) {
    return row >= 0 && row < LGnfunctions ? LGFunctions[row].name : nullptr;
}

void show_operator(long code) {
    static const char *const words[] = {
        " OR ", " AND ", " LT ", " LE ", " EQ ", " GE ", " GT ", " NE ", " + ", " - ", " * ", " / ",
        " LIKE ", " UNLIKE ", "^", " ? ", " := ", " . ", " negative ", " % ", " | ", " & ", " >> ", " << ",
    };
    if (code >= 0 && code < static_cast<long>(sizeof words / sizeof words[0])) std::printf("%s", words[code]);
    else std::printf(" unknown operator ");
}

}  // namespace

extern "C" {

void exshow_type(int type) {
    static const char *const names[] = {"(invalid)", "(boolean)", "(integer)", "(real)",
                                        "(time)",    "(yearday)", "(string)",  "(regexp)"};
    std::printf("%s", type >= 0 && type <= exREGEXP ? names[type] : "(**UNKNOWN**)");
}

void exshow_immediate(Exvalue *value, int type) {
    switch (type) {
    case 0:
        std::printf("(invalid)");
        break;
    case dbBOOLEAN:
        std::printf(" %s ", value->i ? "true" : "false");
        break;
    case dbINTEGER:
    case dbYEARDAY:
        std::printf(" %ld ", value->i);
        break;
    case dbREAL: {
        char buf[32];
        std::printf(" %s ", strdbl(value->d, buf));
        break;
    }
    case dbTIME: {
        char *t = strydtime(value->d);
        std::printf(" %s ", okstr(t));
        std::free(t);
        break;
    }
    case dbSTRING:
        std::printf(" \"%s\" ", okstr(value->s));
        break;
    case exREGEXP:
        std::printf(" /RE/ ");
        break;
    default:
        std::printf("(**UNKNOWN**)");
        break;
    }
}

void exshow_value(Exvalue *value, int kind, int type) {
    switch (kind) {
    case exIMMEDIATE:
        exshow_immediate(value, type);
        break;
    case exOPERATOR:
        show_operator(value->i);
        break;
    case exFIELD:
        std::printf(" %s ", okstr(value->s));
        break;
    case exFUNCTION0:
    case exFUNCTION1:
    case exFUNCTION2:
    case exFUNCTION3:
    case exFUNCTION4:
    case exPATSUB:
    case exDBFUNCTION0:
    case exDBFUNCTION1:
    case exAGGREGATE:
        std::printf(" %s", okstr(function_name(value->i)));
        break;
    case exCONVERSION:
        std::printf(" type-conversion ");
        break;
    case exNULL:
        std::printf(" NULL");
        break;
    case exEXEC:
        std::printf(" Exec");
        break;
    case exPIPE:
        std::printf(" Pipe");
        break;
    default:
        std::printf("** Error: Unknown kind %d in node!!\n", kind);
        break;
    }
}

void exshow_expression(Expression *tree, int flag) {
    // Postfix order without recursion, since a chain of left-associative
    // operators makes a tree as deep as its text is long.  Each entry is
    // a node and whether its operands have been pushed already.
    struct Step {
        Expression *node;
        bool expanded;
    };
    std::vector<Step> pending;
    if (tree) pending.push_back({tree, false});
    while (!pending.empty()) {
        Step step = pending.back();
        pending.pop_back();
        Expression *e = step.node;
        if (step.expanded) {
            if (flag) exshow_type(e->type);
            exshow_value(&e->value, e->kind, e->type);
            continue;
        }
        pending.push_back({e, true});
        // Pushed in reverse, so that they print left, right, x3, x4, then
        // the list in order.
        for (long i = maxtbl(e->expr_tbl) - 1; i >= 0; i--)
            if (auto *arg = static_cast<Expression *>(gettbl(e->expr_tbl, i))) pending.push_back({arg, false});
        for (Expression *child : {e->x4, e->x3, e->right, e->left})
            if (child) pending.push_back({child, false});
    }
}

}  // extern "C"
