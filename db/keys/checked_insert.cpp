// The steps checked insertion shares between one record and a batch
// (checked_insert.h): the table found and refused, one key checked
// against the table's records through its index, a record completed.
#include "keys/checked_insert.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "storage/p_storage.h"

namespace {

// The match hooks of each table's three keys, kept from one insertion to
// the next so that the key's jig is made once.  A hook is used only under
// its table's lock; dbmatches itself rebuilds one whose table, patterns or
// index are no longer those it was made for.  Keyed by the relation's
// serial too, so that a table of a database opened later in the same slot
// never meets another's hook.
struct KeyHooks {
    Hook *hooks[3] = {nullptr, nullptr, nullptr};
};

Hook **cached_hook(Dbptr table, const Relation *relation, int which) {
    static std::mutex guard;
    // Never destroyed: the hooks stay reachable, and in use, to the end.
    static auto *hooks = new std::map<std::tuple<long, long, long>, KeyHooks>;
    std::lock_guard<std::mutex> lock(guard);
    return &(*hooks)[{table.database, table.table, relation->serial}].hooks[which];
}

const char *key_label(int which) {
    static const char *const kLabels[] = {"primary key", "alternate key", "other key"};
    return kLabels[which];
}

}  // namespace

namespace lg_keys {

bool find_checked_table(Dbptr db, CheckedTable &checked) {
    db.field = dbALL;
    db.record = dbSCRATCH;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbRECORD_LEVEL || !reach.table || !reach.location) {
        elog_log(0, "dbaddchk requires a db pointer to a table\n");
        return false;
    }
    if (reach.relation->view) {
        elog_log(0, "dbaddchk may only be used with primary tables, not views\n");
        return false;
    }
    if (reach.table->fd >= 0 && !reach.table->writeable) {
        elog_log(0, "Table %s is opened read-only and cannot be updated\n", reach.table->path);
        return false;
    }
    checked.db = db;
    checked.table = Dbptr{db.database, db.table, dbALL, dbALL};
    checked.database = reach.database;
    checked.relation = reach.relation;
    checked.slot = reach.table;
    return true;
}

bool prepare_records(CheckedTable &checked) {
    checked.scratch = lg_resolve::scratch_record(checked.database, checked.slot);
    if (!checked.scratch) return false;
    Relation *relation = checked.relation;
    checked.keys[0] = relation->primary_keys;
    checked.keys[1] = relation->alternate_keys;
    if (dbquery(checked.table, dbOTHER_KEY, &checked.keys[2]) < 0) checked.keys[2] = nullptr;
    Database *database = checked.database;
    checked.timedate = database->schema ? database->schema->timedate : nullptr;
    checked.idname = relation->unique_name && *relation->unique_name ? relation->unique_name : nullptr;
    checked.path = okstr(checked.slot->path);
    return true;
}

void place_record(const CheckedTable &checked, const char *record) {
    const size_t size = static_cast<size_t>(checked.relation->size);
    const size_t given = std::strlen(record);
    std::memcpy(checked.scratch, record, given < size ? given : size);
    if (given < size) std::memset(checked.scratch + given, ' ', size - given);
}

bool key_checked(const CheckedTable &checked, int which) {
    Tbl *key = checked.keys[which];
    if (maxtbl(key) == 0) return false;
    return which == 2 || !null_idfield(checked.db, key, checked.idname);
}

long check_key(const CheckedTable &checked, int which, bool refresh) {
    Tbl *key = checked.keys[which];
    Dbptr table = checked.table;
    Dbindex *index = nullptr;
    // Records appended since the index was made, by any process, count.
    if (refresh && dbget_index(table, key, &index) == 0 && index) dbupdate_index(index);
    Tbl *matches = nullptr;
    Tbl *pattern = key;
    const long found =
        dbmatches(checked.db, table, &pattern, &pattern, cached_hook(table, checked.relation, which), &matches);
    if (found < 0) {
        freetbl(matches, nullptr);
        return dbINVALID;
    }
    long last = -1;
    const char *differs = nullptr;
    for (long i = 0; i < maxtbl(matches); i++) {
        Dbptr existing = table;
        existing.record = static_cast<long>(reinterpret_cast<intptr_t>(gettbl(matches, i)));
        const char *field = cmprcd(checked.db, existing, const_cast<char *>(checked.timedate));
        if (!field) {
            freetbl(matches, nullptr);
            return existing.record;
        }
        last = existing.record;
        differs = field;
    }
    freetbl(matches, nullptr);
    if (last < 0) return kNoMatch;
    elog_log(0,
             "Couldn't add a new record to table %s\n\tThe new record matched the %s of record #%ld, but field '%s' is "
             "different.\n",
             checked.path, key_label(which), last, differs);
    return -(103 + last);
}

RestoredField::~RestoredField() {
    if (at_) std::memcpy(at_, saved_.data(), saved_.size());
}

void RestoredField::keep(char *at, long size) {
    at_ = at;
    saved_.assign(at, static_cast<size_t>(size));
}

const Field *id_to_draw(const CheckedTable &checked) {
    if (!checked.idname) return nullptr;
    Relation *relation = checked.relation;
    const Field *field = static_cast<const Field *>(getarr(relation->fields_root, checked.idname));
    const char *null = lg_resolve::null_record(checked.database, relation);
    if (!field || field->tableref || !null ||
        std::memcmp(checked.scratch + field->disp, null + field->disp, static_cast<size_t>(field->ref.attr->size)) != 0)
        return nullptr;
    return field;
}

int complete_record(const CheckedTable &checked, RestoredField &id_text) {
    Relation *relation = checked.relation;
    if (checked.idname) {
        const Field *field = id_to_draw(checked);
        char *scratch = checked.scratch;
        if (field) {
            const long id = dbnextid(checked.db, checked.idname);
            if (id < 0) {
                elog_log(0, "Can't assign new %s to add record", checked.idname);
                return dbINVALID;
            }
            id_text.keep(scratch + field->disp, field->ref.attr->size);
            if (dbputv(checked.db, nullptr, checked.idname, id, nullptr) != 0) return dbINVALID;
        }
    }
    if (nullfield(checked.db, relation->primary_keys)) {
        elog_log(0, "Can't add record with null primary key to %s\n", relation->name);
        return dbINVALID;
    }
    if (maxtbl(relation->alternate_keys) > 0 && allnull(checked.db, relation->alternate_keys)) {
        elog_log(0, "Can't add record with null alternate key to %s\n", relation->name);
        return dbINVALID;
    }
    return 0;
}

}  // namespace lg_keys
