// Finding the file an Include line names: the name itself, then the name
// next to the database, then the schema directories.
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace {

int found(char *filename, const std::string &path) {
    if (path.size() >= LG_PATH_MAX) {
        filename[0] = '\0';
        return -1;
    }
    std::memcpy(filename, path.c_str(), path.size() + 1);
    return 0;
}

}  // namespace

extern "C" {

int find_schemafile(char *filename, char *schemaname, char *databasename) {
    filename[0] = '\0';
    if (is_present(schemaname)) {
        if (is_file(schemaname)) return found(filename, schemaname);
    } else {
        std::string db = databasename ? databasename : "";
        size_t slash = db.rfind('/');
        std::string beside = (slash == std::string::npos ? std::string() : db.substr(0, slash + 1)) + schemaname;
        if (is_file(beside.c_str())) return found(filename, beside);
    }
    std::string wanted = std::string("schemas/") + schemaname;
    char *path = datafile("SCHEMA_DIR", wanted.c_str());
    if (!path) return -1;
    int rc = found(filename, path);
    std::free(path);
    return rc;
}

}  // extern "C"
