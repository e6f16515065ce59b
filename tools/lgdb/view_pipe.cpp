// Reading "-" and handing a view on (contracts in view_pipe.h).
#include "view_pipe.h"

#include <unistd.h>

#include <cstdio>

namespace lgdb {

int open_input(const char *name, Dbptr *db) {
    if (std::string(name) != "-") return open_table(name, db);
    if (isatty(STDIN_FILENO)) {
        elog_log(0, "- reads a saved view from standard input, which is a terminal: pipe one in, as in "
                    "lgdb subset DATABASE.TABLE EXPR | lgdb show -\n");
        return 1;
    }
    if (dbread_view(stdin, db, nullptr) != 0) {
        // What was read so far is of no use: the command fails whole.
        if (db->database >= 0) dbclose(*db);
        *db = dbinvalid();
        elog_log(0, "standard input holds no saved view that can be read\n");
        return 1;
    }
    return 0;
}

int emit_view(Dbptr view) {
    if (isatty(STDOUT_FILENO)) {
        // Printed as lgdb show prints it with no options.
        Args plain;
        plain.command = find_command("show");
        const std::vector<std::string> fields = first_look_fields(view);
        const size_t every = field_names(view).size();
        const int status = show_table(plain, Listing(), view, fields);
        // Said under the listing, where the reader's eye is at its end.
        if (status == kOk && !fields.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "lgdb: %zu of the view's %zu fields shown; pipe the view into lgdb show - to see every "
                         "field, or into lgdb show - FIELD... for those you name\n",
                         fields.size(), every);
        }
        return status;
    }
    // A table held in memory (a grouped one) has records no other process
    // can reach: written as a view it would only be refused by the reader.
    long is_view = 0, transient = 0;
    dbquery(view, dbTABLE_IS_VIEW, &is_view);
    dbquery(view, dbTABLE_IS_TRANSIENT, &transient);
    if (transient && !is_view) {
        elog_log(0, "a grouped table lives only in the process that made it and can't be handed on: show it on a "
                    "terminal, or ungroup it first\n");
        dbclose(view);
        return kBadData;
    }
    const int status = dbwrite_view(view, stdout) == 0 ? kOk : kBadData;
    dbclose(view);
    return status;
}

}  // namespace lgdb
