// Adding a relation declared Like another: it takes copies of the other's
// separators, field list and keys, and is then added as any relation is.
// Copies, because either relation may be freed first (a subset or an
// ungrouped table made Like a view outlives the view or goes before it).
#include <cstdlib>

#include "p_host.h"
#include "schema/p_schema.h"

namespace {

void free_text_entry(void *p) { std::free(p); }

void *copy_text(void *p) { return lg_strdup(static_cast<char *>(p), "key"); }

// The empty key list every relation starts with is shared on purpose.
Tbl *copy_list(Tbl *list) { return list == db_empty_keys || !list ? list : duptbl(list, copy_text); }

// Lists the new statement gave for itself give way to the shared ones.
void drop_own_list(Tbl *&list) {
    if (list && list != db_empty_keys) freetbl(list, free_text_entry);
    list = nullptr;
}

}  // namespace

extern "C" {

int dbadd_like_relation(Schema *schema, Relation *relation, char *oldrel_name) {
    Relation *old = static_cast<Relation *>(getarr(schema->rels_root, oldrel_name));
    if (!old) {
        elog_log(0, "Can't find relation %s to make like relation %s\n", oldrel_name, relation->name);
        std::free(oldrel_name);
        dbfree_relation(relation);
        return dbINVALID;
    }
    std::free(oldrel_name);
    relation->like = lg_strdup(old->name, "like");
    relation->fldsep = old->fldsep;
    relation->recsep = old->recsep;
    if (old->transient) relation->transient = old->transient;
    drop_own_list(relation->fieldlist);
    drop_own_list(relation->primary_keys);
    drop_own_list(relation->alternate_keys);
    drop_own_list(relation->foreign_keys);
    relation->fieldlist = copy_list(old->fieldlist);
    relation->primary_keys = copy_list(old->primary_keys);
    relation->alternate_keys = copy_list(old->alternate_keys);
    relation->foreign_keys = copy_list(old->foreign_keys);
    // A Defines stays with the relation that declared it.
    std::free(relation->unique_name);
    relation->unique_name = nullptr;
    return dbadd_relation(schema, relation);
}

}  // extern "C"
