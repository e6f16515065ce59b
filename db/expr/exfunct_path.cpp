// The path rows of the function table: directory and base name, joining,
// whether a file is there, and absolute paths with a relative path taken
// from the directory of the record's table.
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr/p_funct.h"
#include "p_host.h"

namespace lg_funct {

// Texts of any length: the path buffers of dirbase would cut them.
char *exdirname(const char *path) {
    std::string dir, base;
    lg_host::split_path(path, dir, base);
    return lg_strdup(dir.c_str(), "dirname");
}

char *exbasename(const char *path) {
    std::string dir, base;
    lg_host::split_path(path, dir, base);
    return lg_strdup(base.c_str(), "basename");
}

char *exconcatpaths(const char *a, const char *b) { return concatpaths(a, b, nullptr); }

long file_exists(const char *path) { return is_present(path); }

char *file_abspath(Dbptr db, const char *path) {
    // An absolute path is given back as it is, whole.
    if (path[0] == '/') return lg_strdup(path, "abspath");
    char *dir = nullptr;
    if (dbquery(db, dbTABLE_DIRNAME, &dir) != 0 || dir == nullptr) {
        elog_log(0, "abspath: no directory for the table of record #%ld\n", static_cast<long>(db.record));
        Db_ex_err++;
        return lg_strdup("", "abspath");
    }
    char *joined = concatpaths(dir, path, nullptr);
    std::string absolute;
    const bool done = lg_host::absolute_path(joined, absolute);
    std::free(joined);
    if (!done) {
        elog_log(1, "abspath: can't get the working directory for '%.100s'", path);
        Db_ex_err++;
        return lg_strdup("", "abspath");
    }
    return lg_strdup(absolute.c_str(), "abspath");
}

}  // namespace lg_funct
