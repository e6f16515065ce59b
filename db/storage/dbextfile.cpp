// dbextfile: the path of the file a record names by its directory and
// file-name fields, a relative directory being taken from where the
// record's table file lies, and whether that file (or a compressed form
// of it) is there or could be made.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "p_db.h"
#include "p_host.h"
#include "storage/p_storage.h"

namespace {

// Room for the text of field name in db's table: its width and the
// terminator (1 for an unknown field, which dbgetv refuses before
// writing).
std::string field_buffer(Dbptr db, const std::string &name) {
    Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    long size = 0;
    if (f.field < 0 || dbquery(f, dbFIELD_SIZE, &size) < 0 || size < 0) size = 0;
    return std::string(static_cast<size_t>(size) + 1, '\0');
}

// The directory of the file of the base table that holds the directory
// field; 0 when it cannot be had (a table held in memory has none).
const char *table_directory(Dbptr db, const std::string &dir_field) {
    Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(dir_field.c_str()), nullptr);
    if (f.field < 0) return nullptr;
    char *base = nullptr;
    if (dbquery(f, dbFIELD_BASE_TABLE, &base) != 0 || base == nullptr) return nullptr;
    Dbptr t = dblookup(db, nullptr, base, nullptr, nullptr);
    if (t.table < 0) return nullptr;
    char *dir = nullptr;
    if (dbquery(t, dbTABLE_DIRNAME, &dir) != 0 || dir == nullptr) return nullptr;
    return dir;
}

bool readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

// The directory part of path, up to its last "/".
std::string directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

namespace lg_storage {

int external_file(Dbptr db, const char *tablename, std::string &filename) {
    filename.clear();
    std::string dir_field = "dir", file_field = "dfile";
    if (tablename && *tablename) {
        dir_field = std::string(tablename) + ".dir";
        file_field = std::string(tablename) + ".dfile";
    }
    std::string dir = field_buffer(db, dir_field), dfile = field_buffer(db, file_field);
    // A failed read is registered by dbgetv; what was read is used.
    dbgetv(db, nullptr, dir_field.c_str(), dir.data(), file_field.c_str(), dfile.data(), nullptr);
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    dfile.resize(std::char_traits<char>::length(dfile.c_str()));
    if (dir.empty() && dfile.empty()) return -1;

    if (dir == "-") dir = ".";
    char *joined = nullptr;
    const char *table_dir = dir[0] == '/' ? nullptr : table_directory(db, dir_field);
    // Without a table directory a relative directory stays relative to
    // the working directory.
    if (table_dir)
        joined = concatpaths(table_dir, dir.c_str(), dfile.c_str(), nullptr);
    else
        joined = concatpaths(dir.c_str(), dfile.c_str(), nullptr);
    std::string path = joined;
    std::free(joined);

    int code;
    std::string found = path;
    if (readable(path)) {
        code = 1;
    } else if (readable(path + ".Z")) {
        found = path + ".Z";
        code = 2;
    } else if (readable(path + ".gz")) {
        found = path + ".gz";
        code = 2;
    } else {
        code = access(directory_of(path).c_str(), W_OK) == 0 ? 0 : -1;
    }
    filename = found;
    return code;
}

}  // namespace lg_storage

extern "C" {

int dbextfile(Dbptr db, char *tablename, char *filename) {
    filename[0] = '\0';
    std::string found;
    const int code = lg_storage::external_file(db, tablename, found);
    // Cut to the buffer, the path would name another file.
    if (found.size() > LG_PATH_MAX - 1) {
        elog_log(0, "the external file '%.100s...' has a path of %zu characters, more than the %d a path may have\n",
                 found.c_str(), found.size(), LG_PATH_MAX - 1);
        return -1;
    }
    std::memcpy(filename, found.c_str(), found.size() + 1);
    return code;
}

}  // extern "C"
