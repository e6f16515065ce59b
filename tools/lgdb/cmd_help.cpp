// lgdb help: the overview, one command's help, or the whole manual as a
// man page or Markdown (the installed lgdb.1 and docs/lgdb.md).
#include <cstdio>

#include "lgdb.h"

namespace lgdb {

int cmd_help(const Args &args) {
    if (args.has("--man")) {
        print_man(stdout);
        return kOk;
    }
    if (args.has("--markdown")) {
        print_markdown(stdout);
        return kOk;
    }
    if (args.positional.empty()) {
        print_overview(stdout);
        return kOk;
    }
    const Command *c = find_command(args.positional[0]);
    if (!c) {
        std::vector<std::string> names;
        for (const Command &k : commands()) names.push_back(k.name);
        std::fprintf(stderr, "lgdb: no command %s%s\n", args.positional[0].c_str(),
                     did_you_mean(args.positional[0], names).c_str());
        print_usage(stderr, *args.command);
        return kBadUsage;
    }
    print_help(stdout, *c);
    return kOk;
}

}  // namespace lgdb
