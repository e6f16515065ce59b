// Opening a database's schema: the text for its name is gathered, compiled
// into a new Schema and checked, and the schema is entered in the list of
// compiled schemas.
#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "p_host.h"
#include "schema/p_schema.h"

extern "C" {

Schema *open_schema(char *schema_list, char *databasename) {
    // The lock makes the check and the creation one step, so two threads opening their first
    // schema cannot each make a table.
    pthread_mutex_lock(&DB_global_mutex);
    if (!Schemas_tbl) {
        Schemas_tbl = newtbl(5);
        if (!Databases_root) Databases_root = newarr(nullptr);
    }
    pthread_mutex_unlock(&DB_global_mutex);

    Schema *schema = new_schema();
    db_free_text(schema->path);
    db_free_text(schema->name);
    schema->path = lg_strdup(schema_list, "schema path");
    schema->name = lg_strdup(schema_list, "schema name");

    char *text = read_schema(databasename, schema_list);
    if (!text || blank(text)) {
        std::free(text);
        if (std::strchr(schema_list, ':'))
            elog_log(0, "Concatenation of schemas with : is no longer allowed; '%s' is not valid", schema_list);
        else
            elog_log(0, "schema %s not found", schema_list);
        dbfree_schema(schema);
        return nullptr;
    }
    // An error the parser recovered from still gives a nonzero status, so a text with one bad
    // statement loses the whole schema, including the statements that compiled.
    int status = compile_schema(schema, -1, text, databasename, schema_list);
    std::free(text);
    if (status != 0) {
        elog_log(0, "Parsing error in input schema\n");
        dbfree_schema(schema);
        return nullptr;
    }
    // This waits until the whole text is compiled, because the Schema statement naming the
    // attribute may come before the attribute's own definition.
    if (schema->timedate) {
        Attribute *a = static_cast<Attribute *>(getarr(schema->attrs_root, schema->timedate));
        if (!a) {
            elog_log(0, "Timedate attribute '%s' not defined.\n", schema->timedate);
            dbfree_schema(schema);
            return nullptr;
        }
        if (a->type != dbTIME) {
            elog_log(0, "Timedate attribute '%s' not of type dbTIME.\n", schema->timedate);
            dbfree_schema(schema);
            return nullptr;
        }
    }
    // The schema is entered only after the checks have passed, so the failure paths above can free
    // it without taking it out of Schemas_tbl.
    pthread_mutex_lock(&DB_global_mutex);
    pushtbl(Schemas_tbl, schema);
    pthread_mutex_unlock(&DB_global_mutex);
    schema->added = 1;
    return schema;
}

}  // extern "C"
