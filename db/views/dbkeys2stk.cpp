// The key pairs of a join as the step texts write them: each pair between
// blanks, one name when both sides agree, else the two joined by "#".
#include <cstring>

#include "views/p_views.h"

extern "C" {

void dbkeys2stk(void **stk, Tbl **keys1p, Tbl **keys2p) {
    if (!keys1p || !*keys1p) return;
    Tbl *keys2 = keys2p ? *keys2p : nullptr;
    for (long i = 0; i < maxtbl(*keys1p); i++) {
        const char *k1 = static_cast<char *>(gettbl(*keys1p, i));
        const char *k2 = static_cast<char *>(gettbl(keys2, i));
        pushstr(stk, " ");
        pushstr(stk, k1);
        if (k2 && std::strcmp(k1, k2) != 0) {
            pushstr(stk, "#");
            pushstr(stk, k2);
        }
        pushstr(stk, " ");
    }
}

}  // extern "C"
