// lgdb time: reads each argument as a time and shows its renderings, so a
// person can check how the library will read what they typed.
#include <cstdio>
#include <cstdlib>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_time(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lgdb time TEXT...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) {
        double t;
        if (zstr2epoch(argv[i], &t) != 0) {
            std::fprintf(stderr, "lgdb time: '%s' is not a time\n", argv[i]);
            status = 1;
            continue;
        }
        char *a = strtime(t), *b = strydtime(t);
        std::printf("%-28s %17.3f  %s  %s  yearday %ld\n", argv[i], t, a, b, yearday(t));
        std::free(a);
        std::free(b);
    }
    return status;
}

}  // namespace lgdb
