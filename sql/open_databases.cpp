// Counting the module's opens of each database.
#include "open_databases.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "library_messages.h"

namespace lg_sql {

namespace {

struct Opened {
    long tables = 0;
    bool ours = false;  // opened by the module, not before it
};

std::mutex &lock() {
    static std::mutex m;
    return m;
}

std::map<long, Opened> &opened() {
    static std::map<long, Opened> m;
    return m;
}

}  // namespace

bool acquire_database(const std::string &path, bool write, Dbptr *db, std::string *error) {
    std::lock_guard<std::mutex> g(lock());
    LibraryMessages messages;
    std::string name = path;
    Dbptr before = dblookup(dbinvalid(), name.data(), nullptr, nullptr, nullptr);
    const bool was_open = before.database >= 0;
    if (dbopen(name.data(), const_cast<char *>(write ? "r+" : "r"), db) != 0) {
        *error = "can't open database " + path;
        const std::string why = messages.take();
        if (!why.empty()) *error += ": " + why;
        return false;
    }
    messages.take();
    // The library reads a path that holds nothing as an empty database of
    // the default schema: for reading, a misspelt path would show empty
    // tables instead of saying so.
    if (!write && !was_open && !is_file(path.c_str())) {
        Arr *files = dbtablefiles(*db);
        const bool none = cntarr(files) == 0;
        freearr(files, std::free);
        if (none) {
            dbclose(*db);
            messages.take();
            *error = "no database at " + path + ": no descriptor and no table files there";
            return false;
        }
    }
    Opened &o = opened()[static_cast<long>(db->database)];
    if (o.tables == 0) o.ours = !was_open;
    o.tables++;
    return true;
}

void release_database(Dbptr db) {
    std::lock_guard<std::mutex> g(lock());
    auto it = opened().find(static_cast<long>(db.database));
    if (it == opened().end()) return;
    if (--it->second.tables > 0) return;
    const bool ours = it->second.ours;
    opened().erase(it);
    if (ours) dbclose(db);
}

}  // namespace lg_sql
