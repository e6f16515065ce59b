// lgdb: the project's command.  Each subcommand is one function in its own
// file (cmd_*.cpp), registered with its help text in commands.cpp; this
// file finds it, parses its arguments and prints what went wrong.
#include <cstdio>
#include <cstring>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace {

bool is_help(const char *a) { return !std::strcmp(a, "--help") || !std::strcmp(a, "-h"); }

int unknown_command(const char *name) {
    std::vector<std::string> names;
    for (const lgdb::Command &c : lgdb::commands()) names.push_back(c.name);
    std::fprintf(stderr, "lgdb: no command %s%s\nRun 'lgdb help' for the list of commands.\n", name,
                 lgdb::did_you_mean(name, names).c_str());
    return lgdb::kBadUsage;
}

}  // namespace

int main(int argc, char **argv) {
    // Options of lgdb itself, before the command.
    while (argc >= 2 && !std::strcmp(argv[1], "--no-exec")) {
        dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, const_cast<char *>("on"));
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    if (argc < 2) {
        std::fprintf(stderr, "lgdb: no command given\n");
        lgdb::print_overview(stderr);
        return lgdb::kBadUsage;
    }
    const char *name = argv[1];
    if (!std::strcmp(name, "--version")) {
        std::printf("lgdb %s\n", lg_version());
        return lgdb::kOk;
    }
    if (is_help(name)) {
        lgdb::print_overview(stdout);
        return lgdb::kOk;
    }
    const lgdb::Command *command = lgdb::find_command(name);
    if (!command) return unknown_command(name);
    // --help wins over everything else on the line, before "--".
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (is_help(argv[i])) {
            lgdb::print_help(stdout, *command);
            return lgdb::kOk;
        }
    }
    lgdb::Args args;
    if (!lgdb::parse_args(*command, argc - 2, argv + 2, &args)) return lgdb::kBadUsage;
    const int status = command->run(args);
    // Messages after the output they explain, when both go to one place.
    std::fflush(stdout);
    lgdb::print_messages(stderr);
    return status;
}
