// lggen: makes a css3.0 database of a made-up network and catalogue, the
// same one for the same size and seed (see generate.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generate.h"
#include "lg/db.h"

namespace {

// The help, in the sections of a man page: the installed lggen.1 is made
// from it (cmake/man_from_help.sh).
const char kHelp[] =
    "NAME\n"
    "    lggen - make a css3.0 database of a made-up network and what it recorded\n"
    "\n"
    "SYNOPSIS\n"
    "    lggen [--origins N] [--seed S] [--append] DIR/NAME\n"
    "    lggen --help\n"
    "\n"
    "DESCRIPTION\n"
    "    lggen writes the database DIR/NAME: its descriptor, naming css3.0, and\n"
    "    the tables site (twenty stations), sitechan (three channels each),\n"
    "    event and origin (N earthquakes along plate boundaries), arrival and\n"
    "    assoc (ten picks per origin, at IASP91 travel times plus a small\n"
    "    picking error), wfdisc (one day-long segment per channel and day; no\n"
    "    sample files) and lastid.  The same N and S make the same bytes: the\n"
    "    shipped demo database is lggen --origins 12 --seed 1.  DIR is made when\n"
    "    missing.  lggen refuses, writing nothing, when the descriptor or any of\n"
    "    the table files exists already.  It prints the records written per\n"
    "    table.\n"
    "\n"
    "OPTIONS\n"
    "    --origins N\n"
    "        Origins to make, each with ten arrivals (default 12, at most\n"
    "        100000000).\n"
    "    --seed S\n"
    "        Seed of the random draws (default 1).\n"
    "    --append\n"
    "        Add every record through the library's append, one locked, synced\n"
    "        write each, instead of writing in large blocks; the bytes are the\n"
    "        same.\n"
    "    -h, --help\n"
    "        Show this text.\n"
    "\n"
    "EXIT STATUS\n"
    "    0 when the database was written or after --help; 1 when it could not\n"
    "    be written (the reason is printed); 2 for a wrong command line.\n";

void usage(FILE *f) { std::fputs(kHelp, f); }

// A whole non-negative number, or false.
bool number(const char *text, unsigned long long *value) {
    // strtoull would accept a leading minus and hand back the negated value, "-1" becoming
    // 18446744073709551615, so a sign in first place is turned away before it runs. Empty text has
    // to be caught here too: strtoull would stop at its very start, and the test for the end below
    // would pass with value 0.
    if (!text || !*text || *text == '-' || *text == '+') return false;
    char *end;
    // strtoull sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would make a good number look too large.
    errno = 0;
    *value = std::strtoull(text, &end, 10);
    // "12x" leaves end at the x and is refused. *value has been written even then, so a caller may
    // use it only after true.
    return errno == 0 && *end == 0;
}

}  // namespace

int main(int argc, char **argv) {
    lggen::Options options;
    const char *path = nullptr;
    for (int i = 1; i < argc; i++) {
        unsigned long long value;
        if (!std::strcmp(argv[i], "--origins") || !std::strcmp(argv[i], "--seed")) {
            // The third character tells the two apart: 'o' in --origins, 's' in --seed.
            const bool origins = argv[i][2] == 'o';
            // The order matters: value is compared only once number() has set it. The upper bound
            // holds for origins alone and keeps the cast to long below in range; a seed may use
            // all 64 bits.
            if (i + 1 == argc || !number(argv[i + 1], &value) || (origins && value > 100000000ULL)) {
                std::fprintf(stderr, "lggen: %s needs a whole number%s\n", argv[i],
                             origins ? " from 0 to 100000000" : "");
                return 2;
            }
            if (origins)
                options.origins = static_cast<long>(value);
            else
                options.seed = value;
            // Steps over the number just read, which would otherwise be taken for the path on the
            // next turn.
            i++;
        } else if (!std::strcmp(argv[i], "--append")) {
            options.mode = lggen::Write_mode::append;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            // Leaves at once, so arguments after --help are not looked at, while a wrong one
            // before it has already ended the run with 2.
            return 0;
        } else if (argv[i][0] == '-' || path) {
            // Reached for an unknown option or a second path. A name starting with '-' has to be
            // written as ./-name.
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
        // generate() returns its reason through the error log, which is printed here.
        elog_print(stderr, 0);
        return 1;
    }
    std::printf("%s: site %ld, sitechan %ld, event %ld, origin %ld, arrival %ld, assoc %ld, wfdisc %ld, lastid %ld\n",
                path, n.site, n.sitechan, n.event, n.origin, n.arrival, n.assoc, n.wfdisc, n.lastid);
    return 0;
}
