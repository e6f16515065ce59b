// The options of lgdb show that make a view of the table before it is
// printed: --join TABLE (repeatable), --where EXPRESSION, --sort KEY...
// with -r and -u, --group FIELD....
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"

namespace lgdb {

struct ViewOptions {
    std::vector<std::string> joins, sort, group;
    const char *where = nullptr;
    bool reverse = false, unique = false;

    // Takes argv[i] (and the words it needs, advancing i) when it is one of
    // these options: true.  usage is set when it is malformed.
    bool parse(int argc, char **argv, int &i, bool &usage);
    // Replaces *db by the view the options ask for (nothing when none):
    // 0, or 1 with the reason registered.
    int build(Dbptr *db) const;
};

}  // namespace lgdb
