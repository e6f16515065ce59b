// cplin: the next line of a remark's text, cut at a newline, or at the last
// blank that lets it fit the remark field, or at the field's width.
#include "services/p_services.h"

extern "C" {

void cplin(char **cp, char **rp, int lmax) {
    char *start = *rp;
    *cp = start;
    if (lmax < 1) lmax = 1;
    // A line of exactly lmax characters ends at the character after them.
    for (int i = 0; i <= lmax; i++) {
        if (start[i] == '\0') {
            *rp = start + i;
            return;
        }
        if (start[i] == '\n') {
            start[i] = '\0';
            *rp = start + i + 1;
            return;
        }
    }
    for (int j = lmax; j >= 1; j--) {
        if (start[j] == ' ') {
            start[j] = '\0';
            *rp = start + j + 1;
            return;
        }
    }
    // No blank to break at: the line is the first lmax characters, not
    // terminated (the next line begins right after them).
    *rp = start + lmax;
}

}  // extern "C"
