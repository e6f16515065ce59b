// Compiling schema text into an open database's schema at run time, as the
// view operators do to define the relations they make.
#include "p_host.h"
#include "schema/p_schema.h"

extern "C" {

int dbcompile(Dbptr db, char *s) {
    Dbptr d = db;
    d.table = d.field = d.record = dbALL;
    Database *database = nullptr;
    if (dbresolve(d, &database, nullptr, nullptr, nullptr, nullptr, nullptr) != dbDATABASE_LEVEL) {
        elog_log(0, "dbcompile requires db pointer to database\n");
        return dbINVALID;
    }
    return compile_schema(database->schema, -1, s, database->name,
                          const_cast<char *>("*internal buffer from dbcompile*"));
}

}  // extern "C"
