// lgdb process: a processing script (one operator a line) run from a
// database, or from the view on standard input, its last result handed on
// as a view.
#include <fstream>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

namespace {

// The script's lines, blank ones left out; false when the file can't be read.
bool script_lines(const std::string &path, std::vector<std::string> *lines) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) lines->push_back(line);
    }
    return !in.bad();
}

}  // namespace

int cmd_process(const Args &args) {
    std::vector<std::string> lines;
    const std::string &script = args.positional[1];
    if (!script_lines(script, &lines)) {
        elog_log(1, "can't read the script %s\n", script.c_str());
        return kBadData;
    }
    Dbptr db;
    const std::string &start = args.positional[0];
    if ((start == "-" ? open_input("-", &db) : open_database(start.c_str(), &db)) != 0) return kBadData;
    Tbl *list = newtbl(static_cast<long>(lines.size()));
    for (std::string &line : lines) pushtbl(list, line.data());
    const int mark = elog_count();
    Dbptr result = dbprocess(db, list, nullptr);
    freetbl(list, nullptr);
    // A line that failed leaves the result of the lines before it, and its
    // reason registered: that result is handed on, the status says so.
    const int status = elog_count() > mark ? kBadData : kOk;
    if (result.database < 0 || result.table == dbINVALID) {
        dbclose(db);
        return kBadData;
    }
    if (result.table < 0) {
        dbclose(db);
        return status;
    }
    const int emitted = emit_view(result);
    return emitted != kOk ? emitted : status;
}

}  // namespace lgdb
