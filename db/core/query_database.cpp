// Answers of dbquery about a database: its names, paths, modes, schema
// lists and the table-file map.  Every code here is asked with table,
// field and record dropped, so any resolved pointer reaches the database.
#include <cstring>

#include "p_query.h"

namespace lg_query {

namespace {

const char *locks_name(int locks) {
    switch (locks) {
        case DB_LOCKS_LOCAL: return "local";
        case DB_LOCKS_NONE: return "none";
        case DB_LOCKS_NFS: return "nfs";
        default: return "*invalid*";
    }
}

}  // namespace

int answer_database_query(int code, const Query &reach, void *value) {
    Database *database = reach.database;
    Schema *schema = database->schema;
    switch (code) {
        case dbDATABASE_FILES:
            // Kept: the first answer stands for the life of the database.
            if (!database->files) database->files = dbtablefiles(reach.db);
            return answer_pointer(value, database->files);
        case dbSCHEMA_LIST:
            return answer_text(value, database->schema_list);
        case dbLOCKS:
            return answer_text(value, locks_name(database->locks));
        case dbIDSERVER:
            return answer_text(value, database->idserver ? database->idserver : "");
        case dbLASTIDS:
            return answer_pointer(value, database->lastids);
        case dbDATABASE_IS_WRITEABLE:
            return answer_long(value, database->openperm && std::strcmp(database->openperm, "r+") == 0);
        case dbSCHEMA_TABLES:
            return answer_pointer(value, schema->alltables);
        case dbDATABASE_FILENAME:
            return answer_text(value, database->path);
        case dbTIMEDATE_NAME:
            return answer_text(value, schema->timedate ? schema->timedate : "");
        case dbSCHEMA_FIELDS:
            return answer_pointer(value, schema->attrs_tbl);
        case dbLINK_FIELDS:
            return answer_pointer(value, schema->links_arr);
        case dbDBPATH:
            return answer_text(value, database->dbpath);
        case dbDATABASE_NAME:
            return answer_text(value, database->name);
        case dbSCHEMA_NAME:
            return answer_text(value, schema->name);
        case dbDATABASE_DETAIL:
            return answer_text(value, database->detail);
        case dbSCHEMA_DETAIL:
            return answer_text(value, schema->detail);
        case dbDATABASE_DESCRIPTION:
            return answer_text(value, database->desc);
        case dbSCHEMA_DESCRIPTION:
            return answer_text(value, schema->desc);
        case dbTABLE_COUNT:
            return answer_returned(value, maxtbl(schema->rels_tbl));
    }
    return kRefused;
}

}  // namespace lg_query
