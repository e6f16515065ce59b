// lgdb create: a new database descriptor naming a schema, a table search
// path, its locking (local unless asked otherwise) and a description; an
// existing one is replaced only when asked, and a file that is no
// descriptor (a table file) never.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

// Whether name, as DATABASE.TABLE, is the file of that table of that
// database: said, and true, when it is.
bool is_table_file(const std::string &name) {
    struct stat target;
    if (stat(name.c_str(), &target) != 0) return false;
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
        dot + 1 == name.size())
        return false;
    const std::string database = name.substr(0, dot), table = name.substr(dot + 1);
    const int mark = elog_mark();
    Dbptr db;
    bool found = false;
    if (dbopen(const_cast<char *>(database.c_str()), const_cast<char *>("r"), &db) == 0) {
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
        char *path = nullptr;
        struct stat st;
        found = t.table >= 0 && dbquery(t, dbTABLE_FILENAME, &path) == 0 && path && stat(path, &st) == 0 &&
                st.st_dev == target.st_dev && st.st_ino == target.st_ino;
        dbclose(db);
    }
    elog_flush(0, mark);
    if (found)
        elog_log(0, "%s is the file of table %s of database %s, not a descriptor: it is left alone\n", name.c_str(),
                 table.c_str(), database.c_str());
    return found;
}

}  // namespace

int cmd_create(const Args &args) {
    const std::string &name = args.positional[0];
    if (name.empty()) return usage_error(*args.command, "the database name is empty");
    // Without --force the name is taken first, with a file made only if
    // none is there, so that a descriptor another process makes meanwhile
    // is never replaced; dbcreate then puts the whole text in its place.
    const bool force = args.has("--force");
    // The locking is settled before anything is written.
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const int mark = elog_mark();
    const bool network = is_nfs(directory.c_str()) == 1;
    elog_flush(0, mark);  // a directory that can't be examined fails below, when the file is made
    const CreateLocking locking = create_locking(args.value("--locks"), args.value("--idserver"), network, directory);
    if (locking.status == kBadUsage) return usage_error(*args.command, locking.message);
    if (locking.status != kOk) {
        elog_log(0, "%s\n", locking.message.c_str());
        return locking.status;
    }
    // A schema that can't be found would make a database nothing can open.
    const char *schema_option = args.value("--schema");
    const std::string schema = schema_option && *schema_option ? schema_option : default_schema();
    if (!schema_found(name, schema)) {
        const std::vector<std::string> known = known_schemas(), dirs = schema_directories();
        std::string where, list;
        for (const std::string &d : dirs) where += (where.empty() ? "" : ", ") + d;
        for (size_t i = 0; i < known.size(); i++)
            list += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + known[i];
        if (dirs.empty())
            where = ", and no schema directory was found ($SCHEMA_DIR, or the installed schemas)";
        else
            where = ", nor in " + where + (dirs.size() == 1 ? ", which holds " : ", which hold ") +
                    (known.empty() ? "none" : list);
        elog_log(0, "no schema %s: no file of that name beside %s%s%s\n", schema.c_str(), name.c_str(),
                 where.c_str(), did_you_mean(schema, known).c_str());
        return kBadData;
    }
    if (!force) {
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                elog_log(0, "%s exists already; --force replaces it\n", name.c_str());
            else
                elog_log(1, "Can't create %s\n", name.c_str());
            return kBadData;
        }
        close(fd);
    }
    // dbcreate leaves alone whatever does not read as a descriptor; a table
    // file is named as such.
    if (force && is_table_file(name)) return kBadData;
    auto text = [&](const char *option) { return const_cast<char *>(args.value(option)); };
    if (dbcreate_locked(const_cast<char *>(name.c_str()), text("--schema"), text("--dbpath"),
                        const_cast<char *>(locking.locks.c_str()), text("--idserver"), text("--description"),
                        nullptr) != 0) {
        if (!force) unlink(name.c_str());  // the empty file taken above
        return kBadData;
    }
    return kOk;
}

}  // namespace lgdb
