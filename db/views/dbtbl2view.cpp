// dbtbl2view: the empty result view every operator starts from, over a
// list of tables, with their keys merged and room reserved for as many
// rows as the largest of them has.
#include <cstring>

#include "p_host.h"
#include "schema/p_schema.h"
#include "views/p_views.h"

namespace {

// Builds a transient relation, registers it in the schema as a view, and only then looks up the
// source tables one at a time, adding their keys to the relation's lists and tracking the highest
// record count. From registration on, a failure leaves through discard, which frees the view. No
// rows are added here; callers such as dbtheta do that.
constexpr long kMinimumRowHint = 10;

bool is_range_name(const char *name) { return std::strstr(name, "::") != nullptr; }

bool holds(Tbl *list, const char *name) {
    for (long i = 0; i < maxtbl(list); i++)
        if (std::strcmp(static_cast<char *>(gettbl(list, i)), name) == 0) return true;
    return false;
}

Tbl *copy_names(Tbl *names) {
    Tbl *copy = newtbl(maxtbl(names));
    for (long i = 0; i < maxtbl(names); i++)
        pushtbl(copy, lg_strdup(static_cast<char *>(gettbl(names, i)), "fieldlist"));
    return copy;
}

// The keys of one kind of table db, merged into the view's list of that kind.
void merge_keys(Dbptr db, int code, Tbl *into) {
    Tbl *keys = nullptr;
    if (dbquery(db, code, &keys) == 0 && keys) addtbl(into, keys, 0);
}

Dbptr discard(Dbptr view) {
    dbfree(view);
    return dbinvalid();
}

}  // namespace

extern "C" {

// New plain names go in at r, the place of the first "::" name that into held at the start, and r
// then moves on so they keep their order: merging {b, c::d} into {a, x::y} gives {a, b, x::y,
// c::d}. With no such name at the start, r stays -1 and new names are appended in old's order.
// Since holds searches the growing list, a name repeated within old is added once.
void addtbl(Tbl *into, Tbl *old, int) {
    long r = -1;
    for (long i = 0; i < maxtbl(into); i++) {
        if (is_range_name(static_cast<char *>(gettbl(into, i)))) {
            r = i;
            break;
        }
    }
    for (long i = 0; i < maxtbl(old); i++) {
        const char *name = static_cast<char *>(gettbl(old, i));
        if (holds(into, name)) continue;
        char *copy = lg_strdup(name, "key");
        if (is_range_name(name) || r < 0) {
            pushtbl(into, copy);
        } else {
            instbl(into, r, copy);
            r++;
        }
    }
}

Dbptr dbtbl2view(Dbptr db, char *name, Tbl *tables) {
    db.table = dbALL;
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbDATABASE_LEVEL) {
        elog_log(0, "can't create view without specifying database.\n");
        // The database number is kept here, unlike after discard, so callers must test the table
        // as well.
        db.table = dbINVALID;
        return db;
    }
    Schema *schema = reach.database->schema;
    Relation *relation = new_relation();
    relation->view = 1;
    relation->id = dbnext_free_relation_id(schema);
    relation->name = name && *name ? lg_strdup(name, "name") : new_anonymous_name();
    relation->primary_keys = newtbl(4);
    relation->alternate_keys = newtbl(4);
    relation->foreign_keys = newtbl(4);
    relation->transient = 1;
    relation->fieldlist = copy_names(tables);
    const long id = relation->id;
    Dbptr view{db.database, id, dbALL, dbALL};
    if (dbadd_relation(schema, relation) != 0) return discard(view);

    long largest = kMinimumRowHint;
    for (long i = 0; i < maxtbl(tables); i++) {
        char *table = static_cast<char *>(gettbl(tables, i));
        Dbptr t = dblookup(db, nullptr, table, nullptr, nullptr);
        lg_resolve::Resolved at;
        if (t.table < 0 || lg_resolve::resolve(t, at) != dbTABLE_LEVEL) {
            elog_log(0, "Invalid table name in dbtbl2view: '%s'\n", table);
            return discard(view);
        }
        long count = 0;
        if (dbquery(t, dbRECORD_COUNT, &count) >= 0 && count > largest) largest = count;
        merge_keys(t, dbPRIMARY_KEY, relation->primary_keys);
        merge_keys(t, dbALTERNATE_KEY, relation->alternate_keys);
        merge_keys(t, dbFOREIGN_KEYS, relation->foreign_keys);
    }
    // The field held 1 during setup and now carries the row hint too. Starting from 10 keeps it
    // non-zero, which dbwrite_view takes to mean a view. Counts of 3 and 250 give 250; 3 and 4
    // give 10.
    relation->view = largest;
    return view;
}

}  // extern "C"
