// Answers of dbquery about a table: its relation's names, keys, fields and
// sizes, and the open table's file, counts and modes.  Every code here is
// asked with field and record dropped, so it is answered at table level.
#include "p_query.h"

namespace lg_query {

namespace {

// Whether records may be appended: the table must be writeable, and local
// locking cannot serve a table on a network file system.
int answer_addable(const Query &reach, void *value) {
    if (!reach.table->writeable) return answer_long(value, 0);
    switch (reach.database->locks) {
        case DB_LOCKS_LOCAL: {
            // The directory is asked, not the file: a table that is still to
            // be created has no file yet, and it will be made in there.
            const char *dir = reach.table->dir;
            return answer_long(value, dir && is_nfs(dir) == 1 ? 0 : 1);
        }
        case DB_LOCKS_NONE:
        case DB_LOCKS_NFS:
            return answer_long(value, 1);
        default:
            // The mode is only ever set from its three names: another value
            // is memory gone wrong, said at once as well as answered.
            elog_complain(0, "unknown DBLOCKS code %d", reach.database->locks);
            return kRefused;
    }
}

// The record count after remapping, so that records other processes
// appended are counted.
int answer_record_count(const Query &reach, void *value) {
    if (map_table(reach.database, reach.relation, 0) != 0) return answer_returned(value, 0);
    Table *table = lg_resolve::table_at(reach.database, reach.relation->id);
    return answer_returned(value, table ? lg_resolve::load_relaxed(table->count) : 0);
}

}  // namespace

int answer_table_query(int code, const Query &reach, void *value) {
    if (reach.level != dbTABLE_LEVEL) return kRefused;
    Relation *relation = reach.relation;

    // Questions about the relation alone.
    switch (code) {
        case dbOTHER_KEY:
            if (!relation->other_key) relation->other_key = dbother(reach.db);
            return answer_pointer(value, relation->other_key);
        case dbRECORD_SEPARATOR:
            return answer_long(value, relation->recsep);
        case dbFIELD_SEPARATOR:
            return answer_long(value, relation->fldsep);
        case dbTABLE_IS_TRANSIENT:
            return answer_long(value, relation->transient);
        case dbTABLE_IS_VIEW:
            return answer_long(value, relation->view);
        case dbVIEW_TABLES:
            return answer_pointer(value, relation->relnames_tbl);
        case dbTABLE_FIELDS:
            return answer_pointer(value, relation->fieldnames_tbl);
        case dbRECORD_SIZE:
            return answer_returned(value, relation->size);
        case dbVIEW_TABLE_COUNT:
            return answer_returned(value, relation->rels_count);
        case dbUNIQUE_ID_NAME:
            return answer_text(value, relation->unique_name);
        case dbFOREIGN_KEYS:
            return answer_pointer(value, relation->foreign_keys);
        case dbALTERNATE_KEY:
            return answer_pointer(value, relation->alternate_keys);
        case dbPRIMARY_KEY:
            return answer_pointer(value, relation->primary_keys);
        case dbTABLE_NAME:
            return answer_text(value, relation->name);
        case dbTABLE_DETAIL:
            return answer_text(value, relation->detail);
        case dbTABLE_DESCRIPTION:
            return answer_text(value, relation->desc);
        case dbFIELD_COUNT:
            return answer_returned(value, relation->fields_count);
        case dbRECORD_COUNT:
            return answer_record_count(reach, value);
        default:
            break;
    }

    // Questions about the open table.
    Table *table = reach.table;
    if (!table) return kRefused;
    switch (code) {
        case dbTABLE_CREATION:
            return answer_text(value, table->creation);
        case dbTABLE_IS_ADDABLE:
            return answer_addable(reach, value);
        case dbTABLE_IS_WRITEABLE:
            return answer_long(value, table->writeable);
        case dbTABLE_ADDRESS:
            return answer_pointer(value, table->data);
        case dbTABLE_DIRNAME:
            return answer_text(value, table->dir);
        case dbTABLE_FILENAME:
            return answer_text(value, table->path);
        case dbTABLE_SIZE:
            return answer_returned(value, static_cast<long>(table->size));
        case dbTABLE_PRESENT:
            return answer_returned(value, table->count > 0 ? 1 : 0);
    }
    return kRefused;
}

}  // namespace lg_query
