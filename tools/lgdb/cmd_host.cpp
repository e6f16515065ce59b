// lgdb host: the machine as the host library sees it.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_host(const Args &) {
    char cwd[LG_PATH_MAX];
    if (!abspath(".", cwd)) return 1;
    char *now = strtime(std_now());
    std::printf("liblg        %s\n", lg_version());
    std::printf("processors   %d\n", sysncpu());
    std::printf("now (UTC)    %s\n", now);
    // Only a result of 1 from is_nfs is shown as a network file system; any other value reads as
    // local.
    std::printf("directory    %s (%s)\n", cwd, is_nfs(cwd) == 1 ? "network file system" : "local file system");
    std::free(now);
    Tbl *dirs = datadirs();
    for (long i = 0; i < maxtbl(dirs); i++) {
        std::printf("data dir     %s\n", static_cast<char *>(gettbl(dirs, i)));
    }
    // The strings are released by std::free, the list by freetbl itself.
    freetbl(dirs, std::free);
    char *schemas = datafile(nullptr, "schemas");
    std::printf("schemas      %s\n", schemas ? schemas : "(none found)");
    // Needs no test for the "(none found)" case, since free does nothing on null.
    std::free(schemas);
    return 0;
}

}  // namespace lgdb
