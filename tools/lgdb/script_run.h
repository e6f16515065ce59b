// lgdb process's run of a processing script: every line checked for what
// a person mistypes (the operator, a table, a sort or group key, a field
// of an expression) and run one at a time through dbprocess, so that a
// line that fails is named with what the last good view held.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"

namespace lgdb {

struct ScriptLine {
    long number;  // in the file, from 1
    std::string text;
};

// The operators a script line may start with.
const std::vector<std::string> &script_verbs();

// Runs the lines of script (its file name, for messages) from db: the
// last result, or dbinvalid() after a line that failed, with the reasons
// and a last line naming the failed line, the records and tables of the
// view before it registered.  *complained is set when a line that did not
// fail registered a message.  db itself is left open.
Dbptr run_script(Dbptr db, const std::string &script, const std::vector<ScriptLine> &lines, bool *complained);

}  // namespace lgdb
