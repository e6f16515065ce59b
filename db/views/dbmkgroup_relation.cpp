// The relation of a grouped table: the grouping fields, then the bundle
// and its type, keyed on the grouping fields, transient and given a
// generated name.
#include <cstdlib>
#include <memory>
#include <string>

#include "schema/p_schema.h"
#include "views/p_views.h"

extern "C" {

Dbptr dbmkgroup_relation(Dbptr db, Tbl *groupfields, char *) {
    std::unique_ptr<char, void (*)(void *)> fields(jointbl(groupfields, " "), std::free);
    std::unique_ptr<char, void (*)(void *)> name(new_anonymous_name(), std::free);
    if (dbadd_bundle(db) != 0) return dbinvalid();
    std::string text = std::string("Relation ") + name.get() + " Fields ( " + fields.get() +
                       " bundle bundletype ) Primary ( " + fields.get() + ") Transient ;";
    std::string compiled = text;
    Dbptr at{db.database, dbALL, dbALL, dbALL};
    if (dbcompile(at, compiled.data()) < 0) {
        elog_log(0, "attempting to compile\n'%s'\n", text.c_str());
        return dbinvalid();
    }
    return dblookup(at, nullptr, name.get(), nullptr, nullptr);
}

}  // extern "C"
