// xUpdate: the writes a table made with the write argument takes.
//
//  - INSERT assembles the new record in the table's scratch record (the
//    null record, then each value given) and adds it by checked insertion
//    (dbaddchk): null id fields are drawn, a record that conflicts with
//    another on a key is refused with the library's message and the
//    conflicting record's number, and one that repeats a record exactly is
//    not added again (its rowid is the existing record's).
//  - UPDATE writes the fields whose values change, in place, with dbputv.
//    When a field of a key changes (the primary, alternate or other key
//    dbaddchk checks), the record as it would become is checked first, in
//    the scratch record: its primary key may not be null nor its alternate
//    key wholly null, and no other record may match it on that key.  That
//    check and the write hold no lock, unlike checked insertion: like every
//    write in place they are to be made when no other process changes the
//    table.  The table's indexes are flushed after each changed record.
//  - DELETE is refused: a record's number is its rowid, and the library's
//    deletion moves every later record down by one.
#include <cstring>

#include "field_value.h"
#include "library_messages.h"
#include "vtab.h"

namespace lg_sql {

namespace {

std::string key_text(Tbl *key) {
    std::string out;
    for (long i = 0; i < maxtbl(key); i++) {
        if (i) out += " ";
        out += static_cast<const char *>(gettbl(key, i));
    }
    return "(" + out + ")";
}

// The values of the statement, one per column, converted and checked.
bool read_values(LgVtab *vtab, sqlite3_value **values, std::vector<FieldValue> *out) {
    const TableShape &shape = vtab->shape;
    out->resize(shape.columns.size());
    for (size_t i = 0; i < shape.columns.size(); i++) {
        std::string error;
        if (!field_value(shape.columns[i], values[i], &(*out)[i], &error)) {
            vtab_error(vtab, SQLITE_MISMATCH, error);
            return false;
        }
    }
    return true;
}

// Writes the chosen fields, the load date last when it is among them (an
// earlier dbputv would stamp it again otherwise).
int write_fields(LgVtab *vtab, Dbptr record, const std::vector<FieldValue> &values, const std::vector<bool> &chosen) {
    const TableShape &shape = vtab->shape;
    LibraryMessages messages;
    int timedate = shape.column_of(shape.timedate);
    for (int pass = 0; pass < 2; pass++) {
        for (size_t i = 0; i < shape.columns.size(); i++) {
            if (!chosen[i] || (static_cast<int>(i) == timedate) != (pass == 1)) continue;
            if (write_field(record, shape.columns[i], values[i]) != 0)
                return vtab_error(
                    vtab, SQLITE_ERROR,
                    "can't write field " + shape.columns[i].name + " of " + shape.name + ": " + messages.take());
        }
    }
    messages.take();  // the warnings of writes that succeeded
    return SQLITE_OK;
}

int insert(LgVtab *vtab, sqlite3_value **argv, sqlite3_int64 *rowid) {
    const TableShape &shape = vtab->shape;
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
        return vtab_error(vtab, SQLITE_CONSTRAINT,
                          "a new record of " + shape.name + " gets its rowid from its place: give no rowid");
    std::vector<FieldValue> values;
    if (!read_values(vtab, argv + 2, &values)) return SQLITE_MISMATCH;
    LibraryMessages messages;
    Dbptr null = shape.table, scratch = shape.table;
    null.record = dbNULL;
    scratch.record = dbSCRATCH;
    // The null record copied into the scratch record.
    if (dbget(null, nullptr) != 0)
        return vtab_error(vtab, SQLITE_ERROR, "can't start a record of " + shape.name + ": " + messages.take());
    std::vector<bool> given(values.size());
    for (size_t i = 0; i < values.size(); i++) given[i] = !values[i].null;
    if (int rc = write_fields(vtab, scratch, values, given); rc != SQLITE_OK) return rc;
    const long added = dbaddchk(shape.table, nullptr);
    if (added >= 0) {
        messages.take();
        *rowid = added;
        return SQLITE_OK;
    }
    const std::string why = messages.take();
    if (added <= -103)
        return vtab_error(vtab, SQLITE_CONSTRAINT,
                          "conflict with record #" + std::to_string(-(added + 103)) + " of " + shape.name + ": " + why);
    return vtab_error(vtab, SQLITE_ERROR, "can't add the record to " + shape.name + ": " + why);
}

// The keys dbaddchk checks, those with a changed field checked against
// every other record; the new record is in the scratch record.
int check_keys(LgVtab *vtab, long record, const std::vector<bool> &changed) {
    const TableShape &shape = vtab->shape;
    Dbptr scratch = shape.table;
    scratch.record = dbSCRATCH;
    Tbl *keys[3] = {nullptr, nullptr, nullptr};
    dbquery(shape.table, dbPRIMARY_KEY, &keys[0]);
    dbquery(shape.table, dbALTERNATE_KEY, &keys[1]);
    dbquery(shape.table, dbOTHER_KEY, &keys[2]);
    static const char *const labels[] = {"primary key", "alternate key", "other key"};
    char *idname = nullptr;
    dbquery(shape.table, dbUNIQUE_ID_NAME, &idname);
    LibraryMessages messages;
    for (int which = 0; which < 3; which++) {
        Tbl *key = keys[which];
        if (maxtbl(key) == 0) continue;
        bool touched = false;
        for (long i = 0; i < maxtbl(key); i++) {
            std::string part = static_cast<const char *>(gettbl(key, i));
            const size_t cut = part.find("::");
            for (const std::string &f : {part.substr(0, cut), cut == std::string::npos ? "" : part.substr(cut + 2)}) {
                const int c = shape.column_of(f);
                touched = touched || (c >= 0 && changed[static_cast<size_t>(c)]);
            }
        }
        if (!touched) continue;
        if (which == 0 && nullfield(scratch, key))
            return vtab_error(vtab, SQLITE_CONSTRAINT,
                              "record #" + std::to_string(record) + " of " + shape.name +
                                  " would have a null primary key " + key_text(key));
        if (which == 1 && allnull(scratch, key))
            return vtab_error(vtab, SQLITE_CONSTRAINT,
                              "record #" + std::to_string(record) + " of " + shape.name +
                                  " would have a null alternate key " + key_text(key));
        if (which < 2 && null_idfield(scratch, key, idname)) continue;
        Dbindex *index = nullptr;
        if (dbget_index(shape.table, key, &index) >= 0 && index) dbupdate_index(index);
        Tbl *pattern = key, *found = nullptr;
        if (dbmatches(scratch, shape.table, &pattern, &pattern, nullptr, &found) < 0) {
            freetbl(found, nullptr);
            return vtab_error(
                vtab, SQLITE_ERROR,
                "can't check the " + std::string(labels[which]) + " of " + shape.name + ": " + messages.take());
        }
        long other = -1;
        for (long i = 0; i < maxtbl(found) && other < 0; i++) {
            const long r = static_cast<long>(reinterpret_cast<intptr_t>(gettbl(found, i)));
            if (r != record) other = r;
        }
        freetbl(found, nullptr);
        if (other >= 0)
            return vtab_error(vtab, SQLITE_CONSTRAINT,
                              "conflict with record #" + std::to_string(other) + " of " + shape.name + ": record #" +
                                  std::to_string(record) + " would match it on the " + labels[which] + " " +
                                  key_text(key));
    }
    messages.take();
    return SQLITE_OK;
}

int change(LgVtab *vtab, sqlite3_value **argv) {
    const TableShape &shape = vtab->shape;
    const sqlite3_int64 old_rowid = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != old_rowid)
        return vtab_error(vtab, SQLITE_CONSTRAINT,
                          "the rowid of a record of " + shape.name + " is its place in the table and can't be changed");
    std::vector<FieldValue> values;
    if (!read_values(vtab, argv + 2, &values)) return SQLITE_MISMATCH;
    LibraryMessages messages;
    Dbptr record = shape.table;
    record.record = static_cast<long>(old_rowid);
    std::string row(static_cast<size_t>(shape.record_size) + 1, '\0');
    if (dbget(record, row.data()) != 0)
        return vtab_error(
            vtab, SQLITE_ERROR,
            "can't read record #" + std::to_string(record.record) + " of " + shape.name + ": " + messages.take());
    std::vector<bool> changed(values.size());
    bool any = false;
    for (size_t i = 0; i < values.size(); i++) {
        changed[i] = !same_value(shape.columns[i], values[i], stored_value(shape.columns[i], row.data()));
        any = any || changed[i];
    }
    if (!any) return SQLITE_OK;
    // The record as it would become, in the scratch record, for the checks.
    Dbptr scratch = shape.table;
    scratch.record = dbSCRATCH;
    if (dbget(record, nullptr) != 0)
        return vtab_error(
            vtab, SQLITE_ERROR,
            "can't copy record #" + std::to_string(record.record) + " of " + shape.name + ": " + messages.take());
    if (int rc = write_fields(vtab, scratch, values, changed); rc != SQLITE_OK) return rc;
    if (int rc = check_keys(vtab, record.record, changed); rc != SQLITE_OK) return rc;
    const int rc = write_fields(vtab, record, values, changed);
    // The indexes hold the record's old keys.
    dbflush_indexes(shape.table);
    messages.take();
    return rc;
}

}  // namespace

int update(sqlite3_vtab *base, int argc, sqlite3_value **argv, sqlite3_int64 *rowid) {
    auto *vtab = reinterpret_cast<LgVtab *>(base);
    const std::string &name = vtab->shape.name;
    if (!vtab->args.write)
        return vtab_error(vtab, SQLITE_READONLY,
                          "table " + name + " was made for reading: make it with lg(" + vtab->args.database + ", " +
                              vtab->args.table + ", write) to change it");
    if (argc == 1)
        return vtab_error(
            vtab, SQLITE_CONSTRAINT,
            "DELETE is not done on " + name +
                ": its rowids are record numbers, and deleting a record "
                "renumbers every later one; delete from a program with the library's dbdelete, or dbmark and "
                "then dbcrunch, when no SQL statement holds its rowids");
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return insert(vtab, argv, rowid);
    return change(vtab, argv);
}

}  // namespace lg_sql
