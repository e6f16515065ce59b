// lgdb fixids DATABASE NAME [--also TABLE.FIELD ...]: the ids of one name
// renumbered compactly from 1 by the library (dbrenumber_ids), which
// rewrites every field of that name, and the fields named with --also, in
// one change over all those tables and lastid under all their locks, and
// one line saying what was done.
#include <cstdio>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_fixids(const Args &args) {
    const char *database_name = args.positional[0].c_str();
    const std::string &name = args.positional[1];
    const std::vector<std::string> also = args.values("--also");
    for (const std::string &field : also) {
        const size_t dot = field.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == field.size())
            return usage_error(*args.command, "--also wants TABLE.FIELD, not '" + field + "'");
    }
    Dbptr db;
    if (open_for_update(database_name, &db) != 0) return kBadData;
    char *defining = nullptr;
    Arr *links = nullptr;
    if (dbquery(db, dbLINK_FIELDS, &links) >= 0 && links) defining = static_cast<char *>(getarr(links, name.c_str()));
    const std::string definer = defining ? defining : "";

    Tbl *fields = newtbl(0);
    for (const std::string &field : also) pushtbl(fields, const_cast<char *>(field.c_str()));
    long ids = 0, last = 0;
    const int status = dbrenumber_ids(db, const_cast<char *>(name.c_str()), fields, &ids, &last);
    freetbl(fields, nullptr);
    dbclose(db);
    if (status != 0) return kBadData;
    if (last > ids)
        std::fprintf(stderr, "lgdb: %ld %s values are not in table %s; they are numbered after its ids\n", last - ids,
                     name.c_str(), definer.c_str());
    std::printf("%s: %ld ids in %s renumbered 1 to %ld; lastid %ld\n", name.c_str(), ids, definer.c_str(), ids, last);
    return kOk;
}

}  // namespace lgdb
