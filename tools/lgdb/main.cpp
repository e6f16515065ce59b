// lgdb: the project's command.  Each subcommand is one function in its own
// file (cmd_*.cpp), registered in the table below.
#include "lgdb.h"

#include <cstdio>
#include <cstring>

#include "lg/db.h"

namespace {

struct Command {
    const char *name;
    const char *args;
    const char *help;
    int (*run)(int argc, char **argv);
};

const Command commands[] = {
    {"host", "", "what the host library can tell about this machine", lgdb::cmd_host},
    {"time", "TEXT...", "read each TEXT as a time and show its renderings", lgdb::cmd_time},
    {"tables", "DATABASE", "each table: records, record size and file, or absent", lgdb::cmd_tables},
    {"schema", "DATABASE [TABLE]", "the schema's tables and attributes, or one table's fields and keys",
     lgdb::cmd_schema},
    {"show", "DATABASE.TABLE [FIELD...] [--where EXPRESSION] [--join TABLE]... [--sort KEY... [-r] [-u]] [--group FIELD...]",
     "the records of a table in columns (all fields, or those named), joined on inferred keys, only those "
     "--where holds true for, sorted, or one row per group with its count",
     lgdb::cmd_show},
    {"eval", "DATABASE.TABLE EXPRESSION", "the value of an expression on every record of a table", lgdb::cmd_eval},
    {"verify", "DATABASE [TABLE...] [--max N]",
     "check the table files: whole records, separators, numbers, control characters, ids; one line per finding "
     "(at most N), exit 1 when there is any",
     lgdb::cmd_verify},
    {"find", "DATABASE.TABLE TEXT [--from N] [--backward]",
     "the next record a regular expression (or /RE) or an expression finds, with its number", lgdb::cmd_find},
    {"index", "DATABASE.TABLE KEY... [--save]",
     "the index of a table on keys (fields, expressions, START::END): name, entries, uniqueness; --save writes it",
     lgdb::cmd_index},
};

void usage(FILE *f) {
    std::fprintf(f, "usage: lgdb [--no-exec] COMMAND [ARGS]\n       lgdb --version\n\ncommands:\n");
    for (const Command &c : commands) {
        std::fprintf(f, "  %-6s %-25s %s\n", c.name, c.args, c.help);
    }
    std::fprintf(f,
                 "\nExpressions (show --where, eval) can reach outside the database: [\"prog\" \"arg\" ...] runs the\n"
                 "program prog (found along PATH, no shell) once for every record it is evaluated on, and @FILE\n"
                 "reads the file FILE as expression text.  --no-exec refuses both: such an expression fails to\n"
                 "compile.  Use it for expressions that others wrote.\n");
}

}  // namespace

int main(int argc, char **argv) {
    // Options before the command.
    while (argc >= 2 && !std::strcmp(argv[1], "--no-exec")) {
        dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, const_cast<char *>("on"));
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("lgdb %s\n", lg_version());
        return 0;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(stdout);
        return 0;
    }
    for (const Command &c : commands) {
        if (!std::strcmp(argv[1], c.name)) {
            int status = c.run(argc - 1, argv + 1);
            if (status != 0) elog_print(stderr, 0);
            return status;
        }
    }
    std::fprintf(stderr, "lgdb: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
