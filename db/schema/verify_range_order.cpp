// The warning about key lists in which a plain key follows a range key
// (a "start::end" pair): ranges are meant to close a key.
#include <cstring>

#include "p_host.h"
#include "schema/p_schema.h"

namespace {

void check_keys(Tbl *keys, const char *which, const char *relation) {
    bool range_seen = false;
    for (long i = 0; i < maxtbl(keys); i++) {
        const char *key = static_cast<const char *>(gettbl(keys, i));
        if (std::strstr(key, "::"))
            range_seen = true;
        else if (range_seen)
            elog_complain(0, "found key %s following range in %s key for relation %s", key, which, relation);
    }
}

}  // namespace

extern "C" {

void verify_range_order(Relation *relation) {
    check_keys(relation->primary_keys, "Primary", relation->name);
    check_keys(relation->alternate_keys, "Alternate", relation->name);
}

}  // extern "C"
