// The subcommands of lgdb.  Each takes the arguments after "lgdb" (argv[0]
// is the subcommand's name), prints to standard output and returns the exit
// status; failures leave their messages in the error log, which main prints.
#pragma once

namespace lgdb {

int cmd_host(int argc, char **argv);
int cmd_time(int argc, char **argv);

}  // namespace lgdb
