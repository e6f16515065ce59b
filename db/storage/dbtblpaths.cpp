// The places a table's file is looked for, as a list (dbtblpaths) and as
// the first that exists (dbtablepath): next to the database, then along
// each element of the database's table path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "storage/p_storage.h"

namespace {

// An element ending in "/{name}" looks for that database name there.
constexpr const char *kNamedElement = "/\\{.*\\}$";

}  // namespace

extern "C" {

Tbl *dbtblpaths(char *database, char *table, char *dbpath) {
    Tbl *paths = newtbl(0);
    // Each candidate is a file named after the table in one of the
    // database's directories: a name that would lead out of them has none.
    if (const char *fault = db_name_fault(table)) {
        char *shown = db_shown_name(table);
        elog_log(0, "table name '%s' %s: it has no file\n", shown, fault);
        std::free(shown);
        return paths;
    }
    const std::string db = okstr(database);
    const std::string suffix = std::string(".") + okstr(table);
    pushtbl(paths, lg_strdup((db + suffix).c_str(), "dbtblpaths"));
    if (!dbpath || !*dbpath) return paths;

    char dir[LG_PATH_MAX], base[LG_PATH_MAX];
    dirbase(db.c_str(), dir, base);
    Hook *hook = nullptr;
    // Elements as the file search takes them: ":"-separated, an empty one
    // standing for ".", a trailing ":" ending the list.
    for (const char *rest = dbpath; *rest;) {
        const char *colon = std::strchr(rest, ':');
        std::string element = colon ? std::string(rest, static_cast<size_t>(colon - rest)) : std::string(rest);
        rest = colon ? colon + 1 : rest + element.size();
        if (element.empty()) element = '.';

        std::string name = base;
        int start = 0, len = 0;
        int named = strcontains(element.c_str(), kNamedElement, &hook, &start, &len);
        if (named < 0) elog_die(0, "bad pattern in dbtablepath");
        // The match is "/{" name "}" at the end: at least three characters.
        if (named == 1 && len >= 3) {
            const size_t at = static_cast<size_t>(start);
            name.assign(element, at + 2, static_cast<size_t>(len) - 3);
            element.resize(at);
        }
        const std::string file = name + suffix;
        // An absolute element stands alone; joining it to the database's
        // directory would name a different file from the one opened.
        char *candidate = !element.empty() && element[0] == '/'
                              ? concatpaths(element.c_str(), file.c_str(), nullptr)
                              : concatpaths(dir, element.c_str(), file.c_str(), nullptr);
        auto *last = static_cast<char *>(gettbl(paths, maxtbl(paths) - 1));
        if (last && std::strcmp(last, candidate) == 0)
            std::free(candidate);
        else
            pushtbl(paths, candidate);
    }
    free_hook(&hook);
    return paths;
}

int dbtablepath(char *database, char *table, char *dbpath, char *path) {
    path[0] = '\0';
    Tbl *paths = dbtblpaths(database, table, dbpath);
    int result = -1;
    for (long i = 0; i < maxtbl(paths); i++) {
        auto *candidate = static_cast<char *>(gettbl(paths, i));
        if (!is_present(candidate)) continue;
        char relative[LG_PATH_MAX];
        const char *best = candidate;
        if (relpath(".", candidate, relative) && std::strlen(relative) < std::strlen(candidate)) best = relative;
        szcopy(path, best, LG_PATH_MAX - 1);
        result = 0;
        break;
    }
    freetbl(paths, std::free);
    return result;
}

}  // extern "C"
