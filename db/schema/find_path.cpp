// Finding a table's file along a database's table path: the file next to
// the database first, then each path element (with an optional "{name}"
// naming the database to look for there).
#include <cerrno>
#include <cstring>
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace {

// Copies s into a LG_PATH_MAX buffer, cut to fit.
void put_path(char *out, const std::string &s) {
    size_t n = s.size() < LG_PATH_MAX - 1 ? s.size() : LG_PATH_MAX - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

}  // namespace

extern "C" {

long chkpath(char *tblpath, char *s1, char *s2, char *s3, char *s4, char *s5, char *s6) {
    std::string path;
    for (const char *s : {s1, s2, s3, s4, s5, s6})
        if (s) path += s;
    put_path(tblpath, path);
    // A path that was cut could name some other existing file, so only one that fitted whole is
    // tested.
    long regular = path.size() < LG_PATH_MAX && is_file(tblpath) ? 1 : 0;
    errno = 0;
    return regular;
}

void getsub(char *dirname, char *subname) {
    subname[0] = '\0';
    size_t n = std::strlen(dirname);
    // Texts of three characters or fewer are left whole: "{a}" stays a directory name, while
    // "{ab}" gives an empty dirname and the subname "ab".
    if (n <= 3 || dirname[n - 1] != '}') return;
    char *open = std::strrchr(dirname, '{');
    if (!open) return;
    // For "dbs/{old}" n is 9 and the brace stands at 4, so len is 8 - 5 = 3; stepping back over
    // the slash then leaves "dbs".
    size_t len = static_cast<size_t>(dirname + n - 1 - (open + 1));
    std::memmove(subname, open + 1, len);
    subname[len] = '\0';
    if (open > dirname && open[-1] == '/') open--;
    *open = '\0';
}

long nxtpath(char *dirname, char *subname, char **dbpath) {
    char *p = *dbpath;
    dirname[0] = '\0';
    subname[0] = '\0';
    if (!p || !*p) return 0;
    char *end = std::strchr(p, ':');
    // "a::b" gives "a", "." and "b"; "a:" gives just "a", because nothing is left after the colon.
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == 0)
        put_path(dirname, ".");
    else
        put_path(dirname, std::string(p, len));
    *dbpath = end ? end + 1 : p + len;
    getsub(dirname, subname);
    return 1;
}

int find_path(char *databasename, char *tablename, char *dbpath, char *tblpath) {
    char dot[] = ".";
    // A name that would lead out of the database's directories has no file.
    if (db_name_fault(tablename)) {
        tblpath[0] = '\0';
        return -1;
    }
    if (chkpath(tblpath, databasename, dot, tablename, nullptr, nullptr, nullptr)) return 0;
    std::string db = databasename;
    size_t slash = db.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : db.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? db : db.substr(slash + 1);

    if (dbpath && *dbpath) {
        char element[LG_PATH_MAX], sub[LG_PATH_MAX];
        char *rest = dbpath;
        while (nxtpath(element, sub, &rest), element[0] || sub[0]) {
            std::string name = sub[0] ? sub : base;
            std::string candidate = element[0] == '/' ? std::string(element) : dir + element;
            candidate += "/" + name + "." + tablename;
            char *c = candidate.data();
            if (chkpath(tblpath, c, nullptr, nullptr, nullptr, nullptr, nullptr)) return 0;
        }
    }
    chkpath(tblpath, databasename, dot, tablename, nullptr, nullptr, nullptr);
    return -1;
}

}  // extern "C"
