// Compiling schema text into an open database's schema at run time, as the
// view operators do to define the relations they make.
#include "p_host.h"
#include "p_resolve.h"
#include "schema/p_schema.h"

extern "C" {

int dbcompile(Dbptr db, char *s) {
    Dbptr d = db;
    d.table = d.field = d.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(d, reach) != dbDATABASE_LEVEL) {
        elog_log(0, "dbcompile requires db pointer to database\n");
        return dbINVALID;
    }
    const Database *database = reach.database;
    return compile_schema(database->schema, -1, s, database->name,
                          const_cast<char *>("*internal buffer from dbcompile*"));
}

}  // extern "C"
