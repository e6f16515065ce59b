// Making nodes: exnew, the conversions that ex_to_type inserts, and the
// node and pattern allocations of the production actions.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "expr/p_eval.h"
#include "expr/regex_bound.h"
#include "expr/result_type.h"
#include "p_host.h"

// Builds expression tree nodes and the values they carry. Both node makers start from zeroed
// memory, so child links begin null and a caller sets just what it needs. Ownership moves into the
// Node wrappers: a conversion takes over the node it wraps, and a compiled pattern ends up in its
// node's value.
static_assert(sizeof(Exvalue) == 8, "a node value is one 8-byte word");

extern "C" {

Expression *exnew(int type, int kind, int integer) {
    auto *e = static_cast<Expression *>(lg_calloc(1, sizeof(Expression), "new"));
    e->type = type;
    e->kind = kind;
    e->value.i = integer;
    return e;
}

Expression *ex_to_type(Expression *node, int type) {
    // The type may come from the caller of dbex_compile: refused, with the
    // node left to whoever passed it.
    if (type < 0 || type > exREGEXP) {
        elog_log(0, "Bad type %d in ex_to_type \n", type);
        return nullptr;
    }
    // A node of a type outside the tables (none the compiler makes) can
    // only become a node of no type.
    int from = node->type >= 0 && node->type <= exREGEXP ? node->type : 0;
    switch (lg_expr::type_convert[from][type]) {
    case 0:
        return node;
    case 1: {
        Expression *c = exnew(type, exCONVERSION, node->type);
        c->left = node;
        return c;
    }
    default: {
        Expression *c = exnew(0, exCONVERSION, node->type);
        c->left = node;
        return c;
    }
    }
}

}  // extern "C"

namespace lg_expr {

Node new_node(int type, int kind, long integer) {
    auto *e = static_cast<Expression *>(lg_calloc(1, sizeof(Expression), "DBX_val.node"));
    e->type = type;
    e->kind = kind;
    e->value.i = integer;
    return Node(e);
}

Node to_type(Node node, int type) {
    Expression *converted = ex_to_type(node.get(), type);
    // On a refused type node still owns the tree and frees it.
    if (converted) static_cast<void>(node.release());
    return Node(converted);
}

Node compile_pattern(const std::string &pattern, std::string *why) {
    if (!regex_within_bound(pattern, why)) return Node();
    auto *re = static_cast<regex_t *>(lg_malloc(sizeof(regex_t), "preg"));
    int status = regcomp(re, pattern.c_str(), REG_EXTENDED);
    if (status != 0) {
        char buf[512];
        regerror(status, re, buf, sizeof buf);
        *why = buf;
        std::free(re);
        return Node();
    }
    Node n = new_node(exREGEXP, exIMMEDIATE, 0);
    n->value.regexp = re;
    return n;
}

std::string format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The sizing call uses up ap, so the second call needs its own copy. For "%d" with 42 the
    // first returns 2 and the second may write 3 bytes, the last being the terminator.
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

}  // namespace lg_expr
