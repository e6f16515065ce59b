// Finding a function-table row by its name, as the compiler does for
// every call.
#include <cstring>

#include "expr/p_eval.h"

extern "C" {

int eqfunct(char *s) {
    if (!s) return -1;
    for (int i = 0; i < LGnfunctions; i++)
        if (std::strcmp(LGFunctions[i].name, s) == 0) return i;
    return -1;
}

}  // extern "C"
