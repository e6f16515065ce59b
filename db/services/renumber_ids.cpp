// dbrenumber_ids: the ids of one name renumbered compactly from 1 in the
// table that defines them, every field of that name (and each other field
// the caller names as holding them) rewritten to match, and the lastid
// record set, as one change over all those tables (table_set_change.h):
// a process killed at any instant leaves every table as it was or every
// table renumbered, and the locks of all of them are held from the first
// value read to the last file put in place, so no record another process
// appends meanwhile is lost or left with an old number.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/p_services.h"
#include "storage/p_storage.h"
#include "storage/table_set_change.h"

namespace {

constexpr char kWho[] = "dbrenumber_ids";

// A field holding ids of the name, in one table.
struct Column {
    Table *table;
    const Field *field;
    bool defines;  // the name's own field in the table that defines it
};

// The Table of relation, set up; null after registering why.
Table *table_of(Database *database, const Relation *relation) {
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(Dbptr{database->id, relation->id, dbALL, dbALL}, reach) != dbTABLE_LEVEL || !reach.table)
        return nullptr;
    return reach.table;
}

// The integer field called field of relation, or null after registering
// why (named, for a field the caller asked for).
const Field *integer_field(const Relation *relation, const char *field, bool named) {
    const auto *found = static_cast<const Field *>(getarr(relation->fields_root, field));
    if (!found || found->tableref || !found->ref.attr) {
        if (named) elog_log(0, "%s: table %s has no field %s\n", kWho, relation->name, field);
        return nullptr;
    }
    const int type = found->ref.attr->type;
    if (type != dbINTEGER) {
        if (named) elog_log(0, "%s: field %s of table %s holds no integers\n", kWho, field, relation->name);
        return nullptr;
    }
    return found;
}

// The id in a field's text: a whole number with nothing but blanks round
// it; false for anything else (a null value reads as a number <= 0).
bool id_in(const char *text, long width, long *value) {
    const std::string cell(text, static_cast<size_t>(width));
    if (cell.find_first_not_of(' ') == std::string::npos) return false;
    char *end = nullptr;
    errno = 0;
    *value = std::strtol(cell.c_str(), &end, 10);
    const bool number = errno == 0 && end != cell.c_str();
    errno = 0;
    while (end && *end == ' ') end++;
    return number && end && *end == '\0';
}

// Record r of table, copied whole into record (size + 1 bytes).
bool read_record(Database *database, const Table *table, long r, std::vector<char> *record) {
    return dbget(Dbptr{database->id, table->id, dbALL, r}, record->data()) == 0;
}

// The table's file holds whole records, all of them mapped.
bool whole_records(const Table *table) {
    struct stat st;
    const size_t size = static_cast<size_t>(table->rel->size);
    if (table->fd < 0) return true;
    return fstat(table->fd, &st) == 0 && size > 0 && static_cast<size_t>(st.st_size) % size == 0 &&
           static_cast<size_t>(st.st_size) == table->size;
}

// Writes table's records to its new file with each id of columns (those
// of this table) renumbered by renumber; unchanged runs are copied as
// they lie.
bool write_renumbered(Database *database, Table *table, const std::vector<const Column *> &columns,
                      const std::map<long, long> &renumber, lg_storage::TableRewrite *out) {
    const long count = table->count;
    const size_t size = static_cast<size_t>(table->rel->size);
    std::vector<char> record(size + 1);
    long run = 0;  // first record of the run not yet written
    for (long r = 0; r < count; r++) {
        if (!read_record(database, table, r, &record)) return false;
        bool changed = false;
        for (const Column *column : columns) {
            const Attribute *attribute = column->field->ref.attr;
            char *cell = record.data() + column->field->disp;
            long value = 0;
            if (!id_in(cell, attribute->size, &value) || value <= 0) continue;
            const auto to = renumber.find(value);
            if (to == renumber.end() || to->second == value) continue;
            Dbvalue v;
            v.i = to->second;
            if (dbc2d(&v, cell, static_cast<int>(attribute->size), attribute->fmt, dbINTEGER) != 0) {
                elog_log(0, "%s: %ld does not fit field %s of table %s\n", kWho, to->second, attribute->name,
                         table->name);
                return false;
            }
            changed = true;
        }
        if (!changed) continue;
        if ((r > run && !out->copy_records(run, r - run)) || !out->write_records(record.data(), size)) return false;
        run = r + 1;
    }
    return count <= run || out->copy_records(run, count - run);
}

// Writes the lastid table with the counter of name set to last: its record
// changed where it has one, else one added (each stamped as dbputv stamps
// a record it writes).
bool write_lastid(Database *database, Table *lastid, const char *name, long last, lg_storage::TableRewrite *out) {
    const long count = lastid->count;
    const size_t size = static_cast<size_t>(lastid->rel->size);
    Dbptr scratch{database->id, lastid->id, dbALL, dbSCRATCH};
    bool found = false;
    for (long r = 0; r < count; r++) {
        char keyname[256] = "";
        Dbptr record{database->id, lastid->id, dbALL, r};
        if (dbgetv(record, nullptr, "keyname", keyname, nullptr) != 0) return false;
        if (std::strcmp(keyname, name) != 0) {
            if (!out->copy_records(r, 1)) return false;
            continue;
        }
        found = true;
        if (dbget(record, nullptr) != 0 || dbputv(scratch, nullptr, "keyvalue", last, nullptr) != 0) return false;
        if (!out->write_records(lg_resolve::scratch_record(database, lastid), size)) return false;
    }
    if (found) return true;
    Dbptr null{database->id, lastid->id, dbALL, dbNULL};
    if (dbget(null, nullptr) != 0 ||
        dbputv(scratch, nullptr, "keyname", name, "keyvalue", last, nullptr) != 0)
        return false;
    return out->write_records(lg_resolve::scratch_record(database, lastid), size);
}

}  // namespace

extern "C" {

int dbrenumber_ids(Dbptr db, char *name, Tbl *also, long *ids, long *last) {
    Database *database = lg_services::database_of(db);
    if (!database || !database->schema || !name || !*name || !ids || !last) {
        elog_log(0, "%s requires a db pointer to a database and an id name\n", kWho);
        return dbINVALID;
    }
    if (database->idserver && *database->idserver) {
        elog_log(0, "database %s takes its ids from the id server at %s: renumbering here would disagree with the "
                 "server's counters\n", okstr(database->name), database->idserver);
        return dbINVALID;
    }
    Schema *schema = database->schema;
    const char *definer = static_cast<const char *>(getarr(schema->links_arr, name));
    if (!definer) {
        elog_log(0, "no table of database %s defines the id %s\n", okstr(database->name), name);
        return dbINVALID;
    }

    // Every field of the name, in the tables that have a file.
    std::vector<Column> columns;
    for (long t = 0; t < maxtbl(schema->rels_tbl); t++) {
        const Relation *relation = lg_resolve::relation_at(database, t);
        if (!relation || relation->view || relation->transient) continue;
        const Field *field = integer_field(relation, name, false);
        if (!field) continue;
        Table *table = table_of(database, relation);
        if (!table) return dbINVALID;
        if (table->fd >= 0) columns.push_back({table, field, std::strcmp(relation->name, definer) == 0});
    }
    // And those the caller says hold them, whatever their name.
    for (long i = 0; i < maxtbl(also); i++) {
        const std::string named = static_cast<const char *>(gettbl(also, i));
        const size_t dot = named.find('.');
        const std::string table_name = named.substr(0, dot);
        const Relation *relation = static_cast<const Relation *>(getarr(schema->rels_root, table_name.c_str()));
        if (dot == std::string::npos || !relation || relation->view || relation->transient) {
            elog_log(0, "%s: %s names no field of a table of database %s\n", kWho, named.c_str(),
                     okstr(database->name));
            return dbINVALID;
        }
        const Field *field = integer_field(relation, named.c_str() + dot + 1, true);
        if (!field) return dbINVALID;
        Table *table = table_of(database, relation);
        if (!table) return dbINVALID;
        bool known = false;
        for (const Column &c : columns) known = known || (c.table == table && c.field == field);
        if (!known && table->fd >= 0) columns.push_back({table, field, false});
    }
    std::vector<Table *> tables;
    for (const Column &c : columns) tables.push_back(c.table);
    const Relation *lastid_relation = static_cast<const Relation *>(getarr(schema->rels_root, "lastid"));
    Table *lastid = lastid_relation ? table_of(database, lastid_relation) : nullptr;
    if (lastid_relation && !lastid) return dbINVALID;
    if (lastid) tables.push_back(lastid);
    if (tables.empty()) {
        *ids = *last = 0;
        return 0;
    }

    lg_storage::TableSetChange change(database, kWho);
    if (!change.lock(tables)) return dbINVALID;
    for (const Table *table : tables)
        if (!whole_records(table)) {
            elog_log(0, "%s is no whole number of records: nothing renumbered\n", okstr(table->path));
            return dbINVALID;
        }

    // New numbers: the defining table's ids in their order, then any id
    // another field holds that the defining table lacks, so none collide.
    std::set<long> defined, referred;
    for (const Column &c : columns) {
        const size_t size = static_cast<size_t>(c.table->rel->size);
        std::vector<char> record(size + 1);
        for (long r = 0; r < c.table->count; r++) {
            if (!read_record(database, c.table, r, &record)) return dbINVALID;
            long v = 0;
            if (id_in(record.data() + c.field->disp, c.field->ref.attr->size, &v) && v > 0)
                (c.defines ? defined : referred).insert(v);
        }
    }
    std::map<long, long> renumber;
    long next = 0;
    for (long v : defined) renumber[v] = ++next;
    *ids = next;
    for (long v : referred)
        if (!renumber.count(v)) renumber[v] = ++next;
    *last = next;

    // The tables whose records change, and lastid.
    std::vector<Table *> changed;
    std::map<Table *, std::vector<const Column *>> by_table;
    for (const Column &c : columns) by_table[c.table].push_back(&c);
    for (auto &[table, held] : by_table) {
        bool changes = false;
        const size_t size = static_cast<size_t>(table->rel->size);
        std::vector<char> record(size + 1);
        for (long r = 0; r < table->count && !changes; r++) {
            if (!read_record(database, table, r, &record)) return dbINVALID;
            for (const Column *c : held) {
                long v = 0;
                if (id_in(record.data() + c->field->disp, c->field->ref.attr->size, &v) && v > 0 &&
                    renumber[v] != v)
                    changes = true;
            }
        }
        if (changes) changed.push_back(table);
    }
    if (lastid && by_table.count(lastid) == 0) changed.push_back(lastid);
    if (!change.plan(changed)) return dbINVALID;
    for (Table *table : changed) {
        lg_storage::TableRewrite *out = change.rewrite(table);
        const bool written = table == lastid ? write_lastid(database, lastid, name, next, out)
                                             : write_renumbered(database, table, by_table[table], renumber, out);
        if (!written) {
            elog_log(0, "%s: can't write the renumbered records of table %s: nothing renumbered\n", kWho,
                     table->name);
            return dbINVALID;
        }
    }
    if (!change.commit()) return dbINVALID;
    // What this process knew taken is renumbered too.
    long known = 0;
    if (database->lastids && lg_services::known_last(database->lastids, name, &known))
        lg_services::set_known_last(database->lastids, name, next);
    if (!lastid) {
        elog_log(0, "database %s has no lastid table\n", okstr(database->name));
        return dbINVALID;
    }
    return 0;
}

}  // extern "C"
