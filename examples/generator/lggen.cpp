// lggen: makes a css3.0 database of a made-up network and catalogue, the
// same one for the same size and seed (see generate.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generate.h"
#include "lg/db.h"

namespace {

// Turns the command line into Options and a path, calls generate() and prints the number of
// records per table. The exit status is 0 on success or after help, 1 when generation fails, with
// the error log printed, and 2 for a command line it cannot use. Usage goes to stdout when asked
// for and to stderr when it answers a mistake.
void usage(FILE *f) {
    std::fprintf(f,
                 "usage: lggen [--origins N] [--seed S] [--append] DIR/NAME\n"
                 "  --origins N  origins to make, each with ten arrivals (default 12)\n"
                 "  --seed S     seed of the random draws (default 1)\n"
                 "  --append     add every record through the library's append, one by one\n");
}

// A whole non-negative number, or false.
bool number(const char *text, unsigned long long *value) {
    // strtoull accepts a minus and wraps the value, turning -1 into the largest number, so a text
    // starting with a sign is refused first.
    if (!text || !*text || *text == '-' || *text == '+') return false;
    char *end;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    *value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == 0;
}

}  // namespace

int main(int argc, char **argv) {
    lggen::Options options;
    const char *path = nullptr;
    for (int i = 1; i < argc; i++) {
        unsigned long long value;
        if (!std::strcmp(argv[i], "--origins") || !std::strcmp(argv[i], "--seed")) {
            const bool origins = argv[i][2] == 'o';
            // The test for a missing value must stay first, since it keeps number() from being
            // given the end of argv. The limit applies to origins alone; a seed may use the full
            // range.
            if (i + 1 == argc || !number(argv[i + 1], &value) || (origins && value > 100000000ULL)) {
                std::fprintf(stderr, "lggen: %s needs a whole number%s\n", argv[i],
                             origins ? " from 0 to 100000000" : "");
                return 2;
            }
            if (origins)
                options.origins = static_cast<long>(value);
            else
                options.seed = value;
            // Steps over the value, which would otherwise be taken for the path.
            i++;
        } else if (!std::strcmp(argv[i], "--append")) {
            options.mode = lggen::Write_mode::append;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        } else if (argv[i][0] == '-' || path) {
            usage(stderr);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        usage(stderr);
        return 2;
    }
    lggen::Counts n;
    if (lggen::generate(path, options, &n) != 0) {
        elog_print(stderr, 0);
        return 1;
    }
    std::printf("%s: site %ld, sitechan %ld, event %ld, origin %ld, arrival %ld, assoc %ld, wfdisc %ld, lastid %ld\n",
                path, n.site, n.sitechan, n.event, n.origin, n.arrival, n.assoc, n.wfdisc, n.lastid);
    return 0;
}
