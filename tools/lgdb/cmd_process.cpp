// lgdb process: a processing script (one operator a line) run from a
// database, or from the view on standard input, its last result handed on
// as a view.
#include <fstream>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "script_run.h"
#include "view_pipe.h"

namespace lgdb {

namespace {

// The script's lines with their numbers, blank ones left out; false when
// the file can't be read.
bool script_lines(const std::string &path, std::vector<ScriptLine> *lines) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) lines->push_back({number, line});
    }
    return !in.bad();
}

}  // namespace

int cmd_process(const Args &args) {
    std::vector<ScriptLine> lines;
    const std::string &script = args.positional[1];
    if (!script_lines(script, &lines)) {
        elog_log(1, "can't read the script %s\n", script.c_str());
        return kBadData;
    }
    Dbptr db;
    const std::string &start = args.positional[0];
    if ((start == "-" ? open_input("-", &db) : open_database(start.c_str(), &db)) != 0) return kBadData;
    bool complained = false;
    const Dbptr result = run_script(db, script, lines, &complained);
    // A line that failed: nothing is handed on, what was there is said.
    if (result.database < 0 || result.table == dbINVALID) {
        dbclose(db);
        return kBadData;
    }
    // A line that did not fail may still have registered a reason (a
    // dbunjoin that could not write): the result goes on, the status says so.
    const int status = complained ? kBadData : kOk;
    if (result.table < 0) {
        dbclose(db);
        return status;
    }
    const int emitted = emit_view(result);
    return emitted != kOk ? emitted : status;
}

}  // namespace lgdb
