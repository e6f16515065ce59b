// lgdb time: reads each argument as a time and shows its renderings, so a
// person can check how the library will read what they typed.
#include <cstdio>
#include <cstdlib>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_time(const Args &args) {
    int status = kOk;
    for (const std::string &arg : args.positional) {
        const char *text = arg.c_str();
        double t;
        if (zstr2epoch(text, &t) != 0) {
            // The reason at once, between the lines of the others.
            std::fflush(stdout);
            if (elog_count() == 0) elog_log(0, "'%s' is not a time", text);
            print_messages(stderr);
            status = kBadData;
            continue;
        }
        // Rounded once, to the millisecond shown: every column is of the
        // time the number shows (the yearday too, just before midnight).
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.3f", t);
        const double at = std::strtod(shown, nullptr);
        char *a = strtime(at), *b = strydtime(at);
        std::printf("%-28s %17s  %s  %s  yearday %ld\n", text, shown, a, b, yearday(at));
        std::free(a);
        std::free(b);
    }
    return status;
}

}  // namespace lgdb
