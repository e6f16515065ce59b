// dbset: the few properties a program may change: the process-wide default
// schema, whether dbmatches brings stale indexes up to date, and the texts
// describing a relation added at run time, and whether expressions may
// run programs and read files, and the calling thread's deadline for long
// operations and the count they keep of how far they have come.
#include "p_resolve.h"
#include "storage/expression_settings.h"
#include "views/deadline.h"
#include "views/progress_count.h"
#include "p_host.h"

namespace {

// The description or detail of the relation of a table pointer; 0 and
// nothing changed for a pointer that names no table.
int set_relation_text(Dbptr db, int code, const char *value) {
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.relation) return 0;
    Relation *relation = reach.relation;
    // The schema's own relations keep the texts of their schema file.
    if (!relation->added) return dbINVALID;
    char **text = code == dbTABLE_DESCRIPTION ? &relation->desc : &relation->detail;
    db_free_text(*text);
    *text = lg_strdup(value ? value : "", code == dbTABLE_DESCRIPTION ? "relation->desc" : "relation->detail");
    return 0;
}

}  // namespace

extern "C" {

int dbset(Dbptr db, int code, void *value) {
    switch (code) {
    case dbSCHEMA_DEFAULT:
        db_set_default_schema(static_cast<const char *>(value));
        return 0;
    case dbDBMATCHES_UPDATE_INDEX:
        Db_dbmatches_update_index = value ? -1 : 0;
        return 0;
    case dbEXPR_NO_EXTERNAL:
        lg_storage::set_external_access(value == nullptr);
        return 0;
    case dbDEADLINE:
        lg_views::set_deadline(value ? *static_cast<const double *>(value) : 0);
        return 0;
    case dbPROGRESS:
        lg_views::set_progress(static_cast<Dbprogress *>(value));
        return 0;
    case dbTABLE_DESCRIPTION:
    case dbTABLE_DETAIL:
        return set_relation_text(db, code, static_cast<const char *>(value));
    default:
        // Refused, so that the caller does not run on believing a setting
        // made; a library has no business ending its caller's process.
        elog_log(0, "invalid code %d inside dbset", code);
        return dbINVALID;
    }
}

}  // extern "C"
