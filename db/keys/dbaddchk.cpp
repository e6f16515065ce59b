// dbaddchk: a record added only after it is checked against the relation's
// keys.  The check and the append are one step under the table's lock, and
// the check sees every record in the file, those other processes appended
// included, so two processes adding the same key at once add it once.
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "p_resolve.h"
#include "storage/p_storage.h"

namespace {

// The scratch id field's text, put back when it goes out of scope.
class RestoredField {
  public:
    RestoredField() = default;
    ~RestoredField() {
        if (at_) std::memcpy(at_, saved_.data(), saved_.size());
    }
    RestoredField(const RestoredField &) = delete;
    RestoredField &operator=(const RestoredField &) = delete;
    void keep(char *at, long size) {
        at_ = at;
        saved_.assign(at, static_cast<size_t>(size));
    }

  private:
    char *at_ = nullptr;
    std::string saved_;
};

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

// Checks the new record (scratch) against the records whose key matches:
// the number of one it repeats, -(103 + r) for a conflict with r, or
// kNoMatch (never a result) when nothing matched.
constexpr long kNoMatch = LONG_MIN;

long check_key(Dbptr scratch, Dbptr table, const Relation *relation, Tbl *key, int which, const char *timedate,
               const char *path) {
    Dbindex *index = nullptr;
    // Records appended since the index was made, by any process, count.
    if (dbget_index(table, key, &index) == 0 && index) dbupdate_index(index);
    Tbl *matches = nullptr;
    Tbl *pattern = key;
    const long found = dbmatches(scratch, table, &pattern, &pattern, cached_hook(table, relation, which), &matches);
    if (found < 0) {
        freetbl(matches, nullptr);
        return dbINVALID;
    }
    long last = -1;
    const char *differs = nullptr;
    for (long i = 0; i < maxtbl(matches); i++) {
        Dbptr existing = table;
        existing.record = static_cast<long>(reinterpret_cast<intptr_t>(gettbl(matches, i)));
        const char *field = cmprcd(scratch, existing, const_cast<char *>(timedate));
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
             path, key_label(which), last, differs);
    return -(103 + last);
}

}  // namespace

extern "C" {

long dbaddchk(Dbptr db, char *record) {
    db.field = dbALL;
    db.record = dbSCRATCH;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbRECORD_LEVEL || !reach.table || !reach.location) {
        elog_log(0, "dbaddchk requires a db pointer to a table\n");
        return dbINVALID;
    }
    Database *database = reach.database;
    Relation *relation = reach.relation;
    Table *table = reach.table;
    if (relation->view) {
        elog_log(0, "dbaddchk may only be used with primary tables, not views\n");
        return dbINVALID;
    }
    if (table->fd >= 0 && !table->writeable) {
        elog_log(0, "Table %s is opened read-only and cannot be updated\n", table->path);
        return dbINVALID;
    }
    lg_resolve::TableLock serial(table);
    char *scratch = lg_resolve::scratch_record(database, table);
    if (!scratch) return dbINVALID;
    const size_t size = static_cast<size_t>(relation->size);
    if (record) {
        const size_t given = std::strlen(record);
        std::memcpy(scratch, record, given < size ? given : size);
        if (given < size) std::memset(scratch + given, ' ', size - given);
    }

    // From the key check to the append, one lock: a record another process
    // adds meanwhile is either seen by the check or added after this one.
    lg_storage::TableFileLock locked(database, table);
    if (!locked.take_making_file()) return dbINVALID;
    Dbptr tdb{db.database, db.table, dbALL, dbALL};
    long count = 0;
    if (dbquery(tdb, dbRECORD_COUNT, &count) < 0) return dbINVALID;
    Tbl *keys[3] = {relation->primary_keys, relation->alternate_keys, nullptr};
    if (dbquery(tdb, dbOTHER_KEY, &keys[2]) < 0) keys[2] = nullptr;
    const char *timedate = database->schema ? database->schema->timedate : nullptr;
    char *idname = relation->unique_name && *relation->unique_name ? relation->unique_name : nullptr;

    if (count > 0) {
        for (int which = 0; which < 3; which++) {
            Tbl *key = keys[which];
            if (maxtbl(key) == 0) continue;
            if (which < 2 && null_idfield(db, key, idname)) continue;
            const long checked = check_key(db, tdb, relation, key, which, timedate, okstr(table->path));
            if (checked != kNoMatch) return checked;
        }
    }

    RestoredField id_text;
    if (idname) {
        const Field *field = static_cast<const Field *>(getarr(relation->fields_root, idname));
        const char *null = lg_resolve::null_record(database, relation);
        if (field && !field->tableref && null &&
            std::memcmp(scratch + field->disp, null + field->disp, static_cast<size_t>(field->ref.attr->size)) == 0) {
            const long id = dbnextid(db, idname);
            if (id < 0) {
                elog_log(0, "Can't assign new %s to add record", idname);
                return dbINVALID;
            }
            id_text.keep(scratch + field->disp, field->ref.attr->size);
            if (dbputv(db, nullptr, idname, id, nullptr) != 0) return dbINVALID;
        }
    }
    if (nullfield(db, relation->primary_keys)) {
        elog_log(0, "Can't add record with null primary key to %s\n", relation->name);
        return dbINVALID;
    }
    if (maxtbl(relation->alternate_keys) > 0 && allnull(db, relation->alternate_keys)) {
        elog_log(0, "Can't add record with null alternate key to %s\n", relation->name);
        return dbINVALID;
    }
    const long added = lg_storage::add_record(tdb, nullptr, locked);
    if (locked.release() != 0) return dbINVALID;
    return added;
}

}  // extern "C"
