// Whether the schema a new database names can be found, looked for where
// the library looks when the database is opened (a file of that name
// beside the database, else the schema directories: $SCHEMA_DIR, or the
// data directories' schemas folders, with NAME.ext folders extending it),
// and the names of the schemas those directories hold, for the message of
// one that is not there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

std::vector<std::string> texts_of(Tbl *list) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(list); i++) out.emplace_back(static_cast<char *>(gettbl(list, i)));
    freetbl(list, std::free);
    return out;
}

// A schema file declares itself with a line "Schema NAME"; a file it
// includes (demo.attributes) or a README does not.
bool declares_schema(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    char line[512];
    bool found = false;
    for (int n = 0; n < 200 && !found && std::fgets(line, sizeof line, f); n++)
        found = std::strncmp(line, "Schema", 6) == 0 && (line[6] == ' ' || line[6] == '\t');
    std::fclose(f);
    return found;
}

}  // namespace

std::vector<std::string> schema_directories() {
    std::vector<std::string> dirs = texts_of(datasearch("SCHEMA_DIR", "schemas", ".", 2));
    // "DIR/." names DIR itself.
    for (std::string &d : dirs)
        if (d.size() > 2 && d.compare(d.size() - 2, 2, "/.") == 0) d.resize(d.size() - 2);
    return dirs;
}

bool schema_found(const std::string &database, const std::string &name) {
    const size_t slash = database.rfind('/');
    const std::string beside = (slash == std::string::npos ? std::string() : database.substr(0, slash + 1)) + name;
    if (is_present(beside.c_str())) return true;
    return !texts_of(datasearch("SCHEMA_DIR", "schemas", name.c_str(), 1)).empty() ||
           !texts_of(datasearch("SCHEMA_DIR", "schemas", (name + ".ext").c_str(), 3)).empty();
}

std::vector<std::string> known_schemas() {
    std::vector<std::string> names;
    for (const std::string &dir : schema_directories()) {
        const int mark = elog_mark();
        for (const std::string &file : texts_of(dirfiles(dir.c_str(), 1)))
            if (declares_schema(dir + "/" + file)) names.push_back(file);
        elog_flush(0, mark);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace lgdb
