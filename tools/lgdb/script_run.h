// lgdb process's run of a processing script: every line checked for what
// a person mistypes (the operator, a table, a sort or group key, a field
// of an expression) and run one at a time through dbprocess, so that a
// line that fails is named with what the last good view held; dbjoin
// lines and the dbsubset after them are run together when conditions of
// the subset can be applied to a table before it is joined.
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

// The number of lines from lines[at] that are one or more inner joins on
// inferred keys ("dbjoin TABLE": no -o, no keys) and the dbsubset right
// after them, which run_script runs with the subset's conditions that read
// one table alone applied to it before the joins (early_subset.h); 0 when
// they are not such lines.
size_t joins_then_subset(const std::vector<ScriptLine> &lines, size_t at);

// Runs the lines of script (its file name, for messages) from db: the
// last result, or dbinvalid() after a line that failed, with the reasons
// and a last line naming the failed line, the records and tables of the
// view before it registered.  *complained is set when a line that did not
// fail registered a message.  db itself is left open.
Dbptr run_script(Dbptr db, const std::string &script, const std::vector<ScriptLine> &lines, bool *complained);

}  // namespace lgdb
