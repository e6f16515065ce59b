// lgdb join: a table (or the view on standard input) joined with each of
// the tables named in turn, on the keys the schema gives, handed on as a
// view.
#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

int cmd_join(const Args &args) {
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    const int outer = args.has("--outer") ? 1 : 0;
    for (size_t i = 1; i < args.positional.size(); i++) {
        const std::string &name = args.positional[i];
        Dbptr other = dblookup(db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
        if (other.table < 0) {
            elog_log(0, "no table %s to join%s\n", name.c_str(), did_you_mean(name, table_names(db)).c_str());
            dbclose(db);
            return kBadData;
        }
        Dbptr joined = dbjoin(db, other, nullptr, nullptr, outer, nullptr, nullptr);
        if (joined.table < 0) {
            dbclose(db);
            return kBadData;
        }
        db = joined;
    }
    return emit_view(db);
}

}  // namespace lgdb
