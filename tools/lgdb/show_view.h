// The view lgdb show prints: the table joined with others on the keys the
// schema gives (--join), kept where an expression holds (--where, through
// dbsubset; the parts of it that read one table alone are applied to that
// table before the joins: early_subset.h), sorted (--sort with -r and -u),
// and grouped into one row per run of equal group values (--group).
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

struct ViewOptions {
    std::vector<std::string> joins, sort, group;
    const char *where = nullptr;
    bool reverse = false, unique = false;

    ViewOptions() = default;
    // Every option of lgdb show's view (args a show command line).
    explicit ViewOptions(const Args &args);
    // Replaces *db by the view the options ask for (nothing when none):
    // 0, or 1 with the reason registered.
    int build(Dbptr *db) const;

  private:
    bool join_early(Dbptr *db) const;
    int join_then_subset(Dbptr *db) const;
};

}  // namespace lgdb
