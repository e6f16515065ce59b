// The option words of a script's dbsort line: "-" followed by any number
// of "r" (reverse) and "u" (unique), in any order, before the keys.
#include "views/dbprocess.h"

namespace lg_script {

bool take_sort_flags(Tbl *words, int *flags) {
    while (maxtbl(words) > 0) {
        const char *word = static_cast<const char *>(gettbl(words, 0));
        if (!word || word[0] != '-') break;
        for (const char *c = word + 1; *c; c++) {
            if (*c == 'r') *flags |= dbSORT_REVERSE;
            else if (*c == 'u') *flags |= dbSORT_UNIQUE;
            else {
                elog_log(0, "Unrecognized sort flags %s\n", word);
                return false;
            }
        }
        deltbl(words, 0);
    }
    return true;
}

}  // namespace lg_script
