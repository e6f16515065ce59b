// lgdb create: a new database descriptor naming a schema, a table search
// path and a description; an existing one is replaced only when asked.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_create(const Args &args) {
    const std::string &name = args.positional[0];
    if (name.empty()) return usage_error(*args.command, "the database name is empty");
    // Without --force the name is taken first, with a file made only if
    // none is there, so that a descriptor another process makes meanwhile
    // is never replaced; dbcreate then puts the whole text in its place.
    const bool force = args.has("--force");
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
    auto text = [&](const char *option) { return const_cast<char *>(args.value(option)); };
    if (dbcreate(const_cast<char *>(name.c_str()), text("--schema"), text("--dbpath"), text("--description"),
                 nullptr) != 0) {
        if (!force) unlink(name.c_str());  // the empty file taken above
        return kBadData;
    }
    return kOk;
}

}  // namespace lgdb
