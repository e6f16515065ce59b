// The table of driven changes (crash_ops.h).
#include "crash_ops.h"

#include <cstdio>
#include <cstdlib>

namespace crash {

// Holds the fixed data of the crash tests: the databases of a trial, the descriptor text written
// for them, and the table of operations that a lookup by name searches. The two lists are
// function-local statics, built on the first call and returned by reference, so a reference to an
// operation stays good until the process ends.
const std::vector<std::string> &databases() {
    static const std::vector<std::string> names = {"demo", "dst", "new"};
    return names;
}

std::string descriptor(const std::string &locks) {
    std::string text = "# a database of the crash tests\nschema css3.0\ndblocks " + locks + "\n";
    if (locks == "nfs") text += "dbidserver localhost:9\n";
    return text;
}

const std::vector<Operation> &operations() {
    // The entries are positional. The two flags after the appended table are removes_appends and
    // takes_half, and the last one is under_nfs, so a bool added or moved in Operation would still
    // compile here with the values shifted.
    static const std::vector<Operation> table = {
        {"crunch", Shape::whole, {"demo.arrival"}, "demo.arrival", false, false, {}, true},
        {"delete", Shape::whole, {"demo.arrival"}, "demo.arrival", false, true, {}, true},
        {"sort", Shape::whole, {"demo.arrival"}, "demo.arrival", false, false, {}, true},
        {"truncate", Shape::whole, {"demo.arrival"}, "demo.arrival", true, true, {}, true},
        {"append", Shape::prefixes, {"demo.arrival"}, "demo.arrival", false, false, {}, true},
        {"copy", Shape::prefixes, {"dst.origin"}, "dst.origin", false, false, {}, true},
        {"merge", Shape::prefixes, {"dst.origin"}, "dst.origin", false, false, {}, true},
        {"fixids",
         Shape::whole,
         {"demo.arrival", "demo.assoc", "demo.lastid"},
         "demo.arrival",
         false,
         false,
         {"demo.lastid"},
         false},
        {"unjoin", Shape::whole, {"new.origin", "new.assoc", "new.arrival"}, "new.arrival", true, false, {}, true},
    };
    return table;
}

const Operation &operation(const std::string &name) {
    for (const Operation &op : operations())
        if (op.name == name) return op;
    std::fprintf(stderr, "crash: no operation %s\n", name.c_str());
    std::exit(2);
}

}  // namespace crash
