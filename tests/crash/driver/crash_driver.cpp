// The crash driver's entry: the first word names the mode (driver.h).
#include <cstdio>
#include <cstring>

#include "driver.h"

namespace {

struct Mode {
    const char *name;
    int (*run)(const crash::Words &);
};

const Mode kModes[] = {
    {"make", crash::make_trial},    {"setup", crash::setup_change}, {"run", crash::run_change},
    {"loop", crash::change_loop},   {"snapshot", crash::snapshot},  {"recover", crash::recover},
    {"append", crash::append_loop}, {"read", crash::read_loop},     {"calls", crash::make_each_call},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2) {
        for (const Mode &mode : kModes) {
            // The mode gets only the words after its name: `loop crunch DIR 3` reaches change_loop
            // as three words. With nothing after the name, argv + 2 equals argv + argc and the
            // list is empty.
            if (std::strcmp(argv[1], mode.name) == 0) return mode.run(crash::Words(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "usage: crash_driver make|setup|run|loop|snapshot|recover|append|read|calls ...\n");
    // The same status that run and loop give for a wrong number of words.
    return 2;
}
