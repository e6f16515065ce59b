// The path rows of the function table: directory and base name, joining,
// whether a file is there, and absolute paths with a relative path taken
// from the directory of the record's table.
#include <cstdlib>
#include <cstring>

#include "expr/p_funct.h"
#include "p_host.h"

namespace lg_funct {

char *exdirname(const char *path) {
    char dir[LG_PATH_MAX];
    dirbase(path, dir, nullptr);
    return lg_strdup(dir, "dirname");
}

char *exbasename(const char *path) {
    char base[LG_PATH_MAX];
    dirbase(path, nullptr, base);
    return lg_strdup(base, "basename");
}

char *exconcatpaths(const char *a, const char *b) { return concatpaths(a, b, nullptr); }

long file_exists(const char *path) { return is_present(path); }

char *file_abspath(Dbptr db, const char *path) {
    char buf[LG_PATH_MAX];
    if (path[0] == '/') {
        szcopy(buf, path, LG_PATH_MAX - 1);
        return lg_strdup(buf, "abspath");
    }
    char *dir = nullptr;
    if (dbquery(db, dbTABLE_DIRNAME, &dir) != 0 || dir == nullptr) {
        elog_log(0, "abspath: no directory for the table of record #%ld\n", static_cast<long>(db.record));
        Db_ex_err++;
        return lg_strdup("", "abspath");
    }
    char *joined = concatpaths(dir, path, nullptr);
    char *done = abspath(joined, buf);  // registers why when it fails
    std::free(joined);
    if (!done) {
        Db_ex_err++;
        return lg_strdup("", "abspath");
    }
    return lg_strdup(buf, "abspath");
}

}  // namespace lg_funct
