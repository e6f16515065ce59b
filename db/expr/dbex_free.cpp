// Releasing a compiled tree: every child, argument and word, the texts and
// compiled patterns of constants, field names and the remembered fields.
#include <cstdlib>
#include <vector>

#include "expr/p_eval.h"

namespace {

void free_bindings(Exbinding *b) {
    while (b) {
        Exbinding *next = b->next;
        std::free(b);
        b = next;
    }
}

}  // namespace

extern "C" {

int dbex_free(Expression *tree) {
    // Iterative: a long chain of left-associative operators makes a tree
    // as deep as the text is long.
    std::vector<Expression *> pending;
    if (tree) pending.push_back(tree);
    while (!pending.empty()) {
        Expression *e = pending.back();
        pending.pop_back();
        for (Expression *child : {e->left, e->right, e->x3, e->x4})
            if (child) pending.push_back(child);
        if (e->expr_tbl) {
            for (long i = 0; i < maxtbl(e->expr_tbl); i++)
                if (auto *arg = static_cast<Expression *>(gettbl(e->expr_tbl, i))) pending.push_back(arg);
            freetbl(e->expr_tbl, nullptr);
        }
        switch (e->kind) {
        case exIMMEDIATE:
            if (e->type == dbSTRING) {
                std::free(e->value.s);
            } else if (e->type == exREGEXP && e->value.regexp) {
                regfree(e->value.regexp);
                std::free(e->value.regexp);
            }
            break;
        case exFIELD:
            std::free(e->value.s);
            break;
        default:
            // exNULL shares its field node's name; other kinds hold numbers.
            break;
        }
        free_bindings(e->binding);
        std::free(e);
    }
    return 0;
}

}  // extern "C"
