// Resolution of database pointers: checks a Dbptr against the registry and
// the schema, opens a table on its first use, and follows a field of a view
// through the row's stored pointer to the record of the constituent.
#include <cstring>

#include "p_resolve.h"

namespace {

using namespace lg_resolve;

// The body of both entries below, inlined into each: a call between them
// would go through the library's symbol table on every field read.
[[gnu::always_inline]] inline int reach(Dbptr db, Resolved &out) {
    const long d = db.database;
    if (d < 0 || d >= DB_MAX_DATABASES) {
        out = Resolved{};
        elog_log(0, "Bad database id %ld in db pointer\n", d);
        return dbINVALID;
    }
    for (;;) {
        out = Resolved{};
        const long t = db.table, f = db.field, r = db.record;
        Database *database = Database_List[d];
        if (!database) {
            elog_log(0, "Bad database id %ld (database was closed) in db pointer\n", d);
            return dbINVALID;
        }
        out.database = database;
        if (t < 0) {
            if (t == dbALL) return out.level = dbDATABASE_LEVEL;
            elog_log(0, "Bad table id %ld in db pointer\n", t);
            return dbINVALID;
        }
        Schema *schema = database->schema;
        if (!schema || t >= maxtbl(schema->rels_tbl)) {
            elog_log(0, "Bad table id %ld in db pointer\n", t);
            return dbINVALID;
        }
        auto *relation = static_cast<Relation *>(list_entry(schema->rels_tbl, t));
        if (!relation) {
            elog_log(0, "Bad table id %ld (relation was closed) in db pointer\n", t);
            return dbINVALID;
        }
        out.relation = relation;
        Table *table = table_at(database, t);
        char *data = table ? table_data(table) : nullptr;
        if (!data) {
            map_table(database, relation, 0);
            table = table_at(database, t);
            data = table ? table_data(table) : nullptr;
        }
        out.table = table;

        if (r == dbSCRATCH) {
            // Without a table there is nowhere to keep a scratch record.
            if (!table) return dbINVALID;
            out.location = scratch_record(database, table);
            if (!out.location) return dbINVALID;
            out.length = relation->size;
        } else if (r == dbALL) {
            if (f == dbALL) {
                if (table) {
                    out.location = data;
                    out.length = static_cast<long>(load_relaxed(table->size));
                }
                return out.level = dbTABLE_LEVEL;
            }
        } else if (r == dbNULL) {
            // A field offset added to a missing null record would point nowhere.
            out.location = null_record(database, relation);
            if (!out.location) return dbINVALID;
            out.length = relation->size;
        } else if (r < 0 || r >= (table ? load_relaxed(table->count) : 0)) {
            elog_log(0, "Bad record id %ld in db pointer\n", r);
            return dbINVALID;
        } else {
            out.location = data + r * relation->size;
            out.length = relation->size;
        }

        if (f < 0) {
            if (f == dbALL) return out.level = dbRECORD_LEVEL;
            elog_log(0, "Bad field id %ld in db pointer\n", f);
            return dbINVALID;
        }
        if (f >= relation->all_fields_count || f >= maxtbl(relation->fields_tbl)) {
            elog_log(0, "Bad field id %ld in db pointer\n", f);
            return dbINVALID;
        }
        auto *field = static_cast<Field *>(list_entry(relation->fields_tbl, f));
        out.field = field;
        out.length = field->tableref ? p_dbptr->size : field->ref.attr->size;
        if (out.location) out.location += field->disp;
        if (field->relid == relation->id) return out.level = dbFIELD_LEVEL;

        // A value field of a view: the row's pointer names the constituent's record.
        long base_record = dbALL;
        if (r != dbALL) {
            Dbptr stored;
            std::memcpy(&stored, out.location, sizeof stored);
            base_record = stored.record;
        }
        db = Dbptr{d, field->relid, field->id, base_record};
    }
}

}  // namespace

int lg_resolve::resolve(Dbptr db, Resolved &out) { return reach(db, out); }

extern "C" {

Dbptr dbinvalid(void) { return Dbptr{dbINVALID, dbINVALID, dbINVALID, dbINVALID}; }

int dbresolve(Dbptr db, Database **database, Relation **relation, Table **table, Field **field,
              char **location, long *length) {
    lg_resolve::Resolved out;
    const int level = reach(db, out);
    if (database) *database = out.database;
    if (relation) *relation = out.relation;
    if (table) *table = out.table;
    if (field) *field = out.field;
    if (location) *location = out.location;
    if (length) *length = out.length;
    return level;
}

}  // extern "C"
