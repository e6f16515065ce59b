// Directory listings: the names in a directory, sorted, as new texts.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "p_host.h"

extern "C" {

// Gathers copies of all the names before building the table, so a read that fails partway gives
// null, not a partial list. The copies pass to the table unfreed.
Tbl *dirfiles(const char *dir, int flag) {
    DIR *d = opendir(dir);
    if (!d) {
        elog_log(1, "dirfiles: can't open directory '%s'", dir);
        return nullptr;
    }
    std::vector<char *> names;
    for (;;) {
        // readdir returns null both at the end and on error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        struct dirent *e = readdir(d);
        if (!e) break;
        const char *n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        if (flag == 1 && n[0] == '.') continue;
        names.push_back(lg_strdup(n, "dirfiles"));
    }
    int read_errno = errno;
    closedir(d);
    if (read_errno) {
        // Restored after closedir because elog_log with flag 1 appends its text.
        errno = read_errno;
        elog_log(1, "dirfiles: can't read directory '%s'", dir);
        for (char *n : names) std::free(n);
        return nullptr;
    }
    std::sort(names.begin(), names.end(), [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    Tbl *t = newtbl(static_cast<long>(names.size()));
    for (char *n : names) pushtbl(t, n);
    return t;
}

}  // extern "C"
