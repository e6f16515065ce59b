// The locking lgdb create writes into a new descriptor: local locking on
// the table files by default, so that two programs adding records at once
// can't interleave them; never on a network file system, where such locks
// do not hold between hosts, without the user choosing nfs or none.
#include <string>

#include "lgdb.h"

namespace lgdb {

CreateLocking create_locking(const char *locks, const char *idserver, bool network, const std::string &directory) {
    CreateLocking out;
    const std::string asked = locks ? locks : "";
    if (locks && asked != "local" && asked != "nfs" && asked != "none") {
        out.status = kBadUsage;
        out.message = "--locks wants local, nfs or none, not '" + asked + "'";
        return out;
    }
    if (asked == "nfs" && !(idserver && *idserver)) {
        out.status = kBadUsage;
        out.message = "--locks nfs wants --idserver ADDRESS too: under nfs locking new ids come from an id server "
                      "(lgidd)";
        return out;
    }
    const std::string choices = "give --locks nfs --idserver ADDRESS (lock files beside the tables, and ids from "
                                "an id server) or --locks none (no locking: one program writing at a time)";
    if (network && !locks) {
        out.status = kBadData;
        out.message = directory + " is on a network file system, where a lock that one host takes on a table file "
                                  "does not hold for another, so local locking can't be written: " + choices;
        return out;
    }
    if (network && asked == "local") {
        out.status = kBadData;
        out.message = "--locks local can't work in " + directory + ": it is on a network file system, where locks on "
                      "table files do not hold between hosts (and the library refuses to write there with them); " +
                      choices;
        return out;
    }
    out.locks = locks ? asked : "local";
    return out;
}

}  // namespace lgdb
