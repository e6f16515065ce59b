// Name lookup: turns a database name, a table name, a field name (plain,
// qualified by a constituent inside a view, or "dbALL") and a record name
// (a special record, or a field value searched for) into a database pointer.
#include <cstring>
#include <string>
#include <string_view>

#include "p_resolve.h"
#include "saved_view_lookup.h"

namespace {

bool given(const char *name) { return name && *name; }

bool is_blank_char(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view stripped(std::string_view s) {
    while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
    return s;
}

// Field texts longer than this cannot be compared in a key search.
constexpr long kMaxSearchWidth = 1023;

// A database by the name it was opened under or its absolute path.
Database *database_named(const char *name) {
    // The map changes while other threads open databases, so it is read
    // under the lock that guards those changes.
    pthread_mutex_lock(&DB_global_mutex);
    Database *database = Databases_root ? static_cast<Database *>(getarr(Databases_root, name)) : nullptr;
    pthread_mutex_unlock(&DB_global_mutex);
    return database;
}

long field_entry_id(Relation *relation, const char *name) {
    auto *field = static_cast<Field *>(getarr(relation->fields_root, name));
    return field ? field->id : dbINVALID;
}

// The field id of name in relation: "table.field" or "field"; inside a pure
// view the first constituent that has the field wins, and a constituent's
// own name gives its table field.
long field_id(Relation *relation, const char *name) {
    const char *dot = std::strchr(name, '.');
    std::string table_part = dot ? std::string(name, dot - name) : std::string();
    std::string field_part = dot ? std::string(dot + 1) : std::string(name);

    if (relation->direct) {
        if (!table_part.empty() && table_part != relation->name) return dbINVALID;
        return field_entry_id(relation, field_part.c_str());
    }
    for (long i = 0; i < maxtbl(relation->relref_tbl); i++) {
        auto *ref = static_cast<RelRef *>(gettbl(relation->relref_tbl, i));
        if (!table_part.empty() && table_part != ref->rel->name) continue;
        auto *field = static_cast<Field *>(getarr(ref->rel->fields_root, field_part.c_str()));
        if (field) return ref->id_offset + field->id;
    }
    return field_entry_id(relation, name);
}

// The first record of db's table whose field text, blanks stripped at both
// ends, equals the stripped name; dbINVALID when there is none.
long search_record(Dbptr db, const char *name) {
    long count = 0;
    if (dbquery(db, dbRECORD_COUNT, &count) == dbINVALID) return dbINVALID;
    long width = 0;
    dbquery(db, dbFIELD_SIZE, &width);
    if (width <= 0) return dbINVALID;
    if (width > kMaxSearchWidth) {
        // A field the schema may well have: the search is refused, not the
        // caller's process ended.
        elog_log(0, "*stack*Unexpected failure: %s in file %s, line %d\n", "field size <= 1023", __FILE__,
                 __LINE__);
        return dbINVALID;
    }
    std::string_view wanted = stripped(name);
    char text[kMaxSearchWidth + 2] = {};
    for (long i = 0; i < count; i++) {
        db.record = i;
        // A failed read means the table changed under the search (it
        // shrank): no later record can be trusted to be there.
        if (dbget(db, text) != 0) return dbINVALID;
        if (stripped(std::string_view(text, strnlen(text, static_cast<size_t>(width)))) == wanted) return i;
    }
    return dbINVALID;
}

}  // namespace

extern "C" {

Dbptr dblookup(Dbptr db, char *database_name, char *table_name, char *field_name, char *record_name) {
    long d = db.database, t = db.table, f = db.field, r = db.record;

    Database *database = nullptr;
    if (given(database_name)) {
        database = database_named(database_name);
        if (!database) return dbinvalid();
        d = database->id;
        t = f = dbALL;
    } else {
        database = lg_resolve::database_at(d);
        if (!database) return dbinvalid();
    }

    Relation *relation = nullptr;
    if (given(table_name)) {
        relation = database->schema
                       ? static_cast<Relation *>(getarr(database->schema->rels_root, table_name))
                       : nullptr;
        if (relation) {
            t = relation->id;
            f = dbALL;
        } else {
            Dbptr view;
            lg_resolve::Resolved view_table;
            // Resolved as a whole table, which maps it and names the view's
            // own relation rather than a constituent's.
            if (db_lookup_saved_view(database, table_name, &view) != 0 ||
                lg_resolve::resolve(Dbptr{view.database, view.table, dbALL, dbALL}, view_table) != dbTABLE_LEVEL) {
                return Dbptr{d, dbINVALID, dbINVALID, r};
            }
            database = view_table.database;
            d = view.database;
            t = view.table;
            f = view.field;
            r = view.record;
            relation = view_table.relation;
        }
    } else {
        relation = lg_resolve::relation_at(database, t);
        if (!relation) return Dbptr{d, dbINVALID, dbINVALID, r};
    }

    if (!given(field_name)) {
        if (f != dbALL && (f < 0 || f >= relation->fields_count)) return Dbptr{d, t, dbINVALID, r};
    } else if (std::strcmp(field_name, "dbALL") == 0) {
        f = dbALL;
    } else {
        f = field_id(relation, field_name);
    }

    if (given(record_name)) {
        if (std::strcmp(record_name, "dbNULL") == 0) r = dbNULL;
        else if (std::strcmp(record_name, "dbALL") == 0) r = dbALL;
        else if (std::strcmp(record_name, "dbINVALID") == 0) r = dbINVALID;
        else if (std::strcmp(record_name, "dbSCRATCH") == 0) r = dbSCRATCH;
        // Without a field there is no value to compare (and asking for one
        // would register a complaint about the field member).
        else if (f < 0) r = dbINVALID;
        else r = search_record(Dbptr{d, t, f, r}, record_name);
    }
    return Dbptr{d, t, f, r};
}

}  // extern "C"
