// The type of the attribute a field name denotes in a database's schema,
// which is what a field reference in an expression is typed by.
#include <cstring>
#include <string>

#include "expr/p_eval.h"

extern "C" {

int dbfield_type(Dbptr db, char *fieldname) {
    if (!fieldname || db.database < 0 || db.database >= DB_MAX_DATABASES) return dbINVALID;
    Database *database = Database_List[db.database];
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
