// Resolution of database pointers: checks a Dbptr against the registry and
// the schema, opens a table on its first use, and follows a field of a view
// through the row's stored pointer to the record of the constituent.
#include <cstring>

#include "p_db.h"

namespace {

// gettbl for the registry's pointer lists, read in place: resolution runs
// once per field read, and needs no call into the host library for each of
// its three lists.  The lists are made by newtbl, so an entry is one pointer.
inline void *entry(const Tbl *t, long i) {
    if (!t || i < 0 || i >= t->count) return nullptr;
    void *v;
    std::memcpy(&v, t->data + i * static_cast<long>(sizeof v), sizeof v);
    return v;
}

struct Reach {
    Database *database = nullptr;
    Relation *relation = nullptr;
    Table *table = nullptr;
    Field *field = nullptr;
    char *location = nullptr;
    long length = 0;
};

int resolve(Dbptr db, Reach &out) {
    const long d = db.database;
    if (d < 0 || d >= DB_MAX_DATABASES) {
        elog_log(0, "Bad database id %ld in db pointer\n", d);
        return dbINVALID;
    }
    for (;;) {
        out = Reach{};
        const long t = db.table, f = db.field, r = db.record;
        Database *database = Database_List[d];
        if (!database) {
            elog_log(0, "Bad database id %ld (database was closed) in db pointer\n", d);
            return dbINVALID;
        }
        out.database = database;
        if (t < 0) {
            if (t == dbALL) return dbDATABASE_LEVEL;
            elog_log(0, "Bad table id %ld in db pointer\n", t);
            return dbINVALID;
        }
        Schema *schema = database->schema;
        if (!schema || t >= maxtbl(schema->rels_tbl)) {
            elog_log(0, "Bad table id %ld in db pointer\n", t);
            return dbINVALID;
        }
        auto *relation = static_cast<Relation *>(entry(schema->rels_tbl, t));
        if (!relation) {
            elog_log(0, "Bad table id %ld (relation was closed) in db pointer\n", t);
            return dbINVALID;
        }
        out.relation = relation;
        auto *table = static_cast<Table *>(entry(database->tables_tbl, t));
        if (!table || !table->data) {
            map_table(database, relation, 0);
            table = static_cast<Table *>(entry(database->tables_tbl, t));
        }
        out.table = table;

        const Dbptr whole = {d, t, dbALL, dbALL};
        if (r == dbSCRATCH) {
            // Without a table there is nowhere to keep a scratch record.
            if (!table) return dbINVALID;
            if (!table->scratch) new_scratch(whole, table);
            if (!table->scratch) return dbINVALID;
            out.location = table->scratch;
            out.length = relation->size;
        } else if (r == dbALL) {
            if (f == dbALL) {
                if (table) {
                    out.location = table->data;
                    out.length = static_cast<long>(table->size);
                }
                return dbTABLE_LEVEL;
            }
        } else if (r == dbNULL) {
            if (!relation->null) new_null(whole);
            // A field offset added to a missing null record would point nowhere.
            if (!relation->null) return dbINVALID;
            out.location = relation->null;
            out.length = relation->size;
        } else if (r < 0 || r >= (table ? table->count : 0)) {
            elog_log(0, "Bad record id %ld in db pointer\n", r);
            return dbINVALID;
        } else {
            out.location = table->data + r * relation->size;
            out.length = relation->size;
        }

        if (f < 0) {
            if (f == dbALL) return dbRECORD_LEVEL;
            elog_log(0, "Bad field id %ld in db pointer\n", f);
            return dbINVALID;
        }
        if (f >= relation->all_fields_count || f >= maxtbl(relation->fields_tbl)) {
            elog_log(0, "Bad field id %ld in db pointer\n", f);
            return dbINVALID;
        }
        auto *field = static_cast<Field *>(entry(relation->fields_tbl, f));
        out.field = field;
        out.length = field->tableref ? p_dbptr->size : field->ref.attr->size;
        if (out.location) out.location += field->disp;
        if (field->relid == relation->id) return dbFIELD_LEVEL;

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

extern "C" {

Dbptr dbinvalid(void) { return Dbptr{dbINVALID, dbINVALID, dbINVALID, dbINVALID}; }

int dbresolve(Dbptr db, Database **database, Relation **relation, Table **table, Field **field,
              char **location, long *length) {
    Reach out;
    int level = resolve(db, out);
    if (database) *database = out.database;
    if (relation) *relation = out.relation;
    if (table) *table = out.table;
    if (field) *field = out.field;
    if (location) *location = out.location;
    if (length) *length = out.length;
    return level;
}

}  // extern "C"
