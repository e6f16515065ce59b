// lgdb sql: SQL over every table of a database through the module "lg",
// a query given on the command line, a shell on a terminal, or a script
// read from standard input.
#include <unistd.h>

#include <cstdio>

#include "lgdb.h"
#include "sql_commands.h"
#include "sql_session.h"
#include "sql_shell.h"

namespace lgdb {

int cmd_sql(const Args &args) {
    ShellState state;
    if (const char *f = args.value("--format")) state.output.format = f;
    if (!sql_format_known(state.output.format))
        return usage_error(*args.command,
                           "no format " + state.output.format + ": give columns, csv, tsv, json or lines");
    state.output.header = !args.has("--no-header");
    state.output.null_text = args.value("--null");

    SqlSession session;
    if (!session.open(args.positional[0], args.has("--write"))) return kBadData;
    if (args.positional.size() > 1) {
        std::string error;
        if (!run_sql(session, args.positional[1], state.output, &error)) {
            std::fprintf(stderr, "lgdb: %s\n", error.c_str());
            if (!args.has("--write") && error.find("was made for reading") != std::string::npos)
                std::fprintf(stderr, "lgdb: give --write to change the database's tables\n");
            return kBadData;
        }
        return kOk;
    }
    if (isatty(0)) return run_interactive(session, state);
    return run_script(session, state, stdin);
}

}  // namespace lgdb
