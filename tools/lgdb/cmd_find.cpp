// lgdb find: the next record of a table that a text finds (a regular
// expression, "/" and a regular expression, or an expression), forward
// from the start or backward from the end, shown as its number and its
// text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_find(const Args &args) {
    const char *text = args.positional[1].c_str();
    long from = -1;
    const bool backward = args.has("--backward");
    if (args.value("--from") && !whole_number(args.value("--from"), &from))
        return usage_error(*args.command, std::string("--from wants a record number, not '") + args.value("--from") +
                                              "'");
    Dbptr db;
    if (open_table(args.positional[0].c_str(), &db) != 0) return kBadData;
    const long count = dbquery(db, dbRECORD_COUNT, nullptr);
    // dbfind looks past the record it is given: step back over the first
    // record to look at.
    if (from < 0) db.record = backward ? count : -1;
    else db.record = backward ? from + 1 : from - 1;
    const long found = dbfind(db, const_cast<char *>(text), backward ? 1 : 0, nullptr);
    int status = 0;
    if (found >= 0) {
        db.record = found;
        long size = dbquery(db, dbRECORD_SIZE, nullptr);
        std::vector<char> record(static_cast<size_t>(size > 0 ? size : 0) + 1);
        if (dbget(db, record.data()) != 0) {
            status = 1;
        } else {
            std::string line(record.data());
            while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
            std::printf("%ld  %s\n", found, line.c_str());
        }
    } else if (found == -1) {
        status = 1;
    } else {
        elog_log(0, "no record %s finds %s\n", backward ? "backward" : "forward", text);
        status = 1;
    }
    dbclose(db);
    return status;
}

}  // namespace lgdb
