// The module's methods that make and walk tables: creating and connecting
// (the database opened, the table's shape declared), cursors, rowids.  The
// plan, the search, the cells and the writes are in files of their own.
#include <cstring>

#include "library_messages.h"
#include "open_databases.h"
#include "vtab.h"

namespace lg_sql {

// Replaces the table's pending message and hands code back unchanged, so a caller can report and
// return in one statement. SQLite frees zErrMsg with sqlite3_free, hence sqlite3_mprintf; the "%s"
// keeps percent signs in the message from being read as formats.
int vtab_error(LgVtab *vtab, int code, const std::string &message) {
    sqlite3_free(vtab->base.zErrMsg);
    vtab->base.zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return code;
}

namespace {

int make_table(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **error) {
    // SQLite puts the module, schema and table names in argv[0] to argv[2]. For lg(demo, origin,
    // write) argc is 6 and args holds the three strings from argv[3] on.
    std::vector<std::string> args(argv + 3, argv + argc);
    auto vtab = std::make_unique<LgVtab>();
    vtab->connection = static_cast<Connection *>(aux);
    std::string why;
    if (!parse_module_args(args, &vtab->args, &why)) {
        *error = sqlite3_mprintf("%s", why.c_str());
        return SQLITE_ERROR;
    }
    // From here on each failing return must call release_database itself: the unique_ptr only
    // deletes the LgVtab.
    if (!acquire_database(vtab->args.database, vtab->args.write, &vtab->database, &why)) {
        *error = sqlite3_mprintf("%s", why.c_str());
        return SQLITE_ERROR;
    }
    LibraryMessages messages;
    std::string table = vtab->args.table;
    Dbptr t = dblookup(vtab->database, nullptr, table.data(), nullptr, nullptr);
    long is_view = 0;
    // Asked only of a table that was found; otherwise is_view stays 0 and the message below
    // reports a missing table.
    if (t.table >= 0) dbquery(t, dbTABLE_IS_VIEW, &is_view);
    if (t.table < 0 || is_view) {
        const std::string found = is_view
                                      ? vtab->args.table + " is a view, not a table of database " + vtab->args.database
                                      : "database " + vtab->args.database + " has no table " + vtab->args.table;
        messages.take();
        release_database(vtab->database);
        *error = sqlite3_mprintf("%s", found.c_str());
        return SQLITE_ERROR;
    }
    if (!read_shape(t, &vtab->shape, &why)) {
        const std::string library = messages.take();
        release_database(vtab->database);
        *error = sqlite3_mprintf("%s%s%s", why.c_str(), library.empty() ? "" : ": ", library.c_str());
        return SQLITE_ERROR;
    }
    messages.take();
    // SQLite requires this declaration before xCreate or xConnect returns. Its column order must
    // match shape.columns, which update indexes by position.
    const int rc = sqlite3_declare_vtab(db, vtab->shape.declaration().c_str());
    if (rc != SQLITE_OK) {
        release_database(vtab->database);
        *error = sqlite3_mprintf("can't declare table %s: %s", vtab->shape.name.c_str(), sqlite3_errmsg(db));
        return rc;
    }
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

int drop_table(sqlite3_vtab *base) {
    // SQLite holds only the address of base, so this cast needs base to be the first member of
    // LgVtab.
    auto *vtab = reinterpret_cast<LgVtab *>(base);
    release_database(vtab->database);
    sqlite3_free(vtab->base.zErrMsg);
    delete vtab;
    return SQLITE_OK;
}

int open_cursor(sqlite3_vtab *base, sqlite3_vtab_cursor **out) {
    auto *cursor = new LgCursor;
    cursor->vtab = reinterpret_cast<LgVtab *>(base);
    *out = &cursor->base;
    return SQLITE_OK;
}

int close_cursor(sqlite3_vtab_cursor *base) {
    delete reinterpret_cast<LgCursor *>(base);
    return SQLITE_OK;
}

// Steps through the records list or through a range whose end is exclusive. With records {4, 9}
// and at 0, current becomes 9, then -1; in a range with end 3, record 2 is followed by -1.
int next(sqlite3_vtab_cursor *base) {
    auto *c = reinterpret_cast<LgCursor *>(base);
    if (c->listed) {
        if (c->at < c->records.size()) c->at++;
        c->current = c->at < c->records.size() ? c->records[c->at] : -1;
    } else {
        c->current = c->current + 1 < c->end ? c->current + 1 : -1;
    }
    // The step that reaches the end is not counted.
    if (c->current >= 0) c->vtab->connection->visited++;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base) { return reinterpret_cast<LgCursor *>(base)->current < 0; }

// The rowid is the record number itself, which change uses to find the record to write.
int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out) {
    *out = reinterpret_cast<LgCursor *>(base)->current;
    return SQLITE_OK;
}

sqlite3_module make_module() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = make_table;
    // With xCreate and xConnect equal, SQLite also lets the module's name be used as a table
    // without CREATE; argc is then 3 and args is empty.
    m.xConnect = make_table;
    m.xBestIndex = best_index;
    m.xDisconnect = drop_table;
    m.xDestroy = drop_table;
    m.xOpen = open_cursor;
    m.xClose = close_cursor;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column_value;
    m.xRowid = rowid;
    m.xUpdate = update;
    return m;
}

}  // namespace

const sqlite3_module *lg_module() {
    // Static because SQLite keeps the pointer for as long as the module is registered.
    static const sqlite3_module module = make_module();
    return &module;
}

}  // namespace lg_sql
