// Telling a plain or qualified field name from an expression that needs
// compiling, as key and column texts do.
#include "expr/p_eval.h"

extern "C" {

int dbis_expression(char *s) {
    if (!s) return 0;
    for (const char *p = s; *p; p++) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '.';
        if (!plain) return 1;
    }
    return 0;
}

}  // extern "C"
