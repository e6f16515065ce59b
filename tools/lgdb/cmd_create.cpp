// lgdb create: a new database descriptor naming a schema, a table search
// path and a description; an existing one is replaced only when asked.
#include <sys/stat.h>

#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_create(const Args &args) {
    const std::string &name = args.positional[0];
    if (name.empty()) return usage_error(*args.command, "the database name is empty");
    struct stat st;
    if (!args.has("--force") && stat(name.c_str(), &st) == 0) {
        elog_log(0, "%s exists already; --force replaces it\n", name.c_str());
        return kBadData;
    }
    auto text = [&](const char *option) { return const_cast<char *>(args.value(option)); };
    if (dbcreate(const_cast<char *>(name.c_str()), text("--schema"), text("--dbpath"), text("--description"),
                 nullptr) != 0)
        return kBadData;
    return kOk;
}

}  // namespace lgdb
