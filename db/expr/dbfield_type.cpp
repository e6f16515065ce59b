// The type of the attribute a field name denotes in a database's schema,
// which is what a field reference in an expression is typed by.
#include <cstring>
#include <string>

#include "expr/p_eval.h"
#include "p_resolve.h"

extern "C" {

int dbfield_type(Dbptr db, char *fieldname) {
    if (!fieldname) return dbINVALID;
    const Database *database = lg_resolve::database_at(db.database);
    if (!database || !database->schema) return dbINVALID;
    Schema *schema = database->schema;
    const char *attribute = fieldname;
    if (const char *dot = std::strchr(fieldname, '.')) {
        std::string table(fieldname, dot - fieldname);
        if (!schema->rels_root || !getarr(schema->rels_root, table.c_str())) return dbINVALID;
        attribute = dot + 1;
    }
    auto *a = schema->attrs_root ? static_cast<Attribute *>(getarr(schema->attrs_root, attribute)) : nullptr;
    return a ? a->type : dbINVALID;
}

}  // extern "C"
