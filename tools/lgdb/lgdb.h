// The subcommands of lgdb.  Each takes the arguments after "lgdb" (argv[0]
// is the subcommand's name), prints to standard output and returns the exit
// status; failures leave their messages in the error log, which main prints.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"

namespace lgdb {

int cmd_host(int argc, char **argv);
int cmd_time(int argc, char **argv);
int cmd_tables(int argc, char **argv);
int cmd_schema(int argc, char **argv);
int cmd_show(int argc, char **argv);
int cmd_eval(int argc, char **argv);
int cmd_verify(int argc, char **argv);

/* ------------------------------------------------------------------ */
int cmd_find(int argc, char **argv);
int cmd_index(int argc, char **argv);

// Opens database `name` read-only into *db: 0, or 1 with the reason
// registered, also when there is neither a descriptor nor a table file of
// that name.
int open_database(const char *name, Dbptr *db);
// Opens DATABASE.TABLE read-only, *db then naming the table: 0, or 1 with
// the reason registered.
int open_table(const char *name, Dbptr *db);

// open_table followed by check_table_file, the database closed again when
// either fails: 0, or 1 with the reason registered.
int open_whole_table(const char *name, Dbptr *db);

// The value fields of table db in field order, named as dblookup finds
// them: in a view, where constituents share names, each qualified by the
// table that holds it ("site.lddate").
std::vector<std::string> field_names(Dbptr db);

// 1, with the reason registered, when the file of table db exists but is
// not a whole number of records, 2 when it is there but can't be read (no
// permission, a loop of symbolic links, a directory); the library reads
// both as empty.  Else 0 (also when the table has no file).
int check_table_file(Dbptr db);

// text with every control character (below 0x20, and 0x7f) written as an
// escape: \n, \r, \t or \xHH.
std::string escaped(const std::string &text);

// Cells printed in aligned columns two blanks apart: fit() every line
// first, then print() each; a column is flushed right when right[i] is set.
struct Columns {
    std::vector<size_t> width;
    std::vector<bool> right;
    void fit(const std::vector<std::string> &cells);
    void print(const std::vector<std::string> &cells) const;
};

}  // namespace lgdb
