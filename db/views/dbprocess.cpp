// dbprocess: runs a script of view operators line by line, each line's
// result the operand of the next, and writes the lines themselves into
// the results' creation histories.
#include <string>

#include "views/dbprocess.h"

using lg_script::Outcome;

namespace {

// Counts the records of a line's result, with the notice when verbose;
// false when they can't be had (the result failed), which leaves the
// current pointer invalid.
bool count_result(lg_script::Script &script, const char *line, bool *empty) {
    long n = 0;
    if (!lg_views::record_count(script.current, &n)) {
        script.current = dbinvalid();
        if (script.verbosity) elog_notify(0, "## %-40s => *** failed ***", line);
        return false;
    }
    if (script.verbosity) elog_notify(0, "## %-40s => %3ld records", line, n);
    *empty = n == 0;
    return true;
}

}  // namespace

extern "C" {

Dbptr dbprocess(Dbptr db, Tbl *list, Dbprocess_unknown unknown) {
    lg_script::Script script;
    script.current = db;
    long failed_at = -1;
    for (long i = 0; i < maxtbl(list) && failed_at < 0; i++) {
        const Dbptr previous = script.current;
        lg_script::Line line(static_cast<const char *>(gettbl(list, i)));
        Outcome outcome;
        if (!*line.command()) {
            elog_log(0, "Empty command line in dbprocess\n");
            outcome = Outcome::Missing;
        } else if (lg_script::Command command = lg_script::find_command(line.command())) {
            outcome = command(script, line.rest());
        } else if (unknown) {
            // The handler gets a copy of its own: the caller's lines stay
            // as they are.
            std::string whole = line.text();
            script.current = unknown(script.current, whole.data());
            outcome = Outcome::Done;
        } else {
            elog_log(0, "Unrecognized command in dbprocess '%s'\n", line.text());
            return dbinvalid();
        }
        if (outcome == Outcome::Abort) return dbinvalid();
        if (outcome == Outcome::Next) continue;
        if (outcome == Outcome::Missing) failed_at = i;
        bool empty = false;
        if (!count_result(script, line.text(), &empty) || empty) break;
        if (previous.table >= 0 && script.current.table >= 0)
            dbadd2creation(previous, script.current, const_cast<char *>(line.text()));
    }
    if (failed_at >= 0) {
        const char *text = static_cast<const char *>(gettbl(list, failed_at));
        elog_log(0, "Failed at line #%ld : '%s'", failed_at + 1, text ? text : "");
    }
    return script.current;
}

}  // extern "C"
