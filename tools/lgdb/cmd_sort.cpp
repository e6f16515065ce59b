// lgdb sort: the records of a table (or of the view on standard input) in
// the order of keys, optionally reversed or one of each key value, handed
// on as a view.
#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

int cmd_sort(const Args &args) {
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    if (!check_field_names(db, {args.positional.begin() + 1, args.positional.end()}, " to sort on")) {
        dbclose(db);
        return kBadData;
    }
    Tbl *keys = newtbl(static_cast<long>(args.positional.size()));
    for (size_t i = 1; i < args.positional.size(); i++) pushtbl(keys, const_cast<char *>(args.positional[i].c_str()));
    const int flags = (args.has("--reverse") ? dbSORT_REVERSE : 0) | (args.has("--unique") ? dbSORT_UNIQUE : 0);
    Dbptr sorted = dbsort(db, keys, flags, nullptr);
    freetbl(keys, nullptr);
    if (sorted.table < 0) {
        dbclose(db);
        return kBadData;
    }
    return emit_view(sorted);
}

}  // namespace lgdb
