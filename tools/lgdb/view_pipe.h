// Views handed from one lgdb command to the next through a pipe: "-" as a
// command's table reads the saved view the command before it wrote, and a
// command that makes a view writes it on, or prints it for a person.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

// Opens DATABASE.TABLE read-only, or for "-" reads the saved view on
// standard input (lgdb reads it itself, so a bad one is an ordinary
// failure): 0 with *db naming the table or view, or 1 with the reason
// registered.
int open_input(const char *name, Dbptr *db);

// The view a command made: written as a saved view to standard output
// when that is not a terminal, else printed as lgdb show prints it, in the
// first-look fields when there are fewer of those than of the view's, and
// then one line on standard error telling how to see every field.  The
// view's database is closed either way; the command's exit status.
int emit_view(Dbptr view);

// The fields of view a person looks at first, as TABLE.FIELD in the view's
// order: for each of its tables the fields of its primary and alternate
// keys and those of time, sta, phase, iphase, lat, lon, depth, mb and delta
// it has, an id field (orid, arid...) only from the first table that has
// it.  Empty when db is no view, or when that would be every field.
std::vector<std::string> first_look_fields(Dbptr view);

// What lgdb show's --format and --limit ask for.
struct Listing {
    std::string format = "columns";
    // Columns were asked for by name: never turned into lines on a terminal.
    bool format_given = false;
    long limit = -1;  // no limit
};
// Reads --format and --limit of args (a show command line): kOk, or the
// status of the usage error it printed for a bad value.
int read_listing(const Args &args, Listing *listing);
// Reads --format alone into *format (left as it is when not given): kOk,
// or the status of the usage error printed for a format there is not.
int read_format(const Args &args, std::string *format);

// lgdb show's listing of the records of db: the columns words (every field
// when empty) as listing says, with the other options of args (a show
// command line); db's database is closed after.  The exit status.
int show_table(const Args &args, const Listing &listing, Dbptr db, const std::vector<std::string> &words);

}  // namespace lgdb
