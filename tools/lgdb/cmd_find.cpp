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

int cmd_find(int argc, char **argv) {
    const char *text = nullptr;
    long from = -1;
    bool backward = false, usage = argc < 3;
    for (int i = 2; i < argc && !usage; i++) {
        if (std::strcmp(argv[i], "--backward") == 0) {
            backward = true;
        } else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            char *end = nullptr;
            from = std::strtol(argv[++i], &end, 10);
            usage = !*argv[i] || *end || from < 0;
        } else if (!text) {
            text = argv[i];
        } else {
            usage = true;
        }
    }
    if (usage || !text) {
        std::fprintf(stderr, "usage: lgdb find DATABASE.TABLE TEXT [--from N] [--backward]\n");
        return 2;
    }
    Dbptr db;
    if (open_whole_table(argv[1], &db) != 0) return 1;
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
