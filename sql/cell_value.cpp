// xColumn: one field of the current record as an SQL value.  The record is
// copied once, guarded (dbget), when its first column is asked for; a field
// whose bytes are exactly the null record's there is NULL (as dbis_null
// tells), any other is converted by dbd2c as the library reads it.
#include <cstring>

#include "library_messages.h"
#include "vtab.h"

namespace lg_sql {

namespace {

int text_result(sqlite3_context *context, const char *at, long size) {
    long n = 0;
    while (n < size && at[n]) n++;
    while (n > 0 && at[n - 1] == ' ') n--;
    sqlite3_result_text(context, at, static_cast<int>(n), SQLITE_TRANSIENT);
    return SQLITE_OK;
}

}  // namespace

int column_value(sqlite3_vtab_cursor *base, sqlite3_context *context, int column) {
    auto *c = reinterpret_cast<LgCursor *>(base);
    LgVtab *vtab = c->vtab;
    const TableShape &shape = vtab->shape;
    if (column < 0 || static_cast<size_t>(column) >= shape.columns.size() || c->current < 0) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    if (c->row_of != c->current) {
        c->row.assign(static_cast<size_t>(shape.record_size) + 1, '\0');
        Dbptr record = shape.table;
        record.record = c->current;
        LibraryMessages messages;
        if (dbget(record, c->row.data()) != 0) {
            const std::string why = messages.take();
            sqlite3_result_error(context, why.c_str(), -1);
            return vtab_error(vtab, SQLITE_ERROR,
                              "can't read record #" + std::to_string(c->current) + " of " + shape.name + ": " + why);
        }
        c->row_of = c->current;
    }
    const Column &col = shape.columns[static_cast<size_t>(column)];
    char *at = c->row.data() + col.offset;
    if (col.has_null && std::memcmp(at, col.null_text.data(), static_cast<size_t>(col.size)) == 0) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    Dbvalue value{};
    switch (col.sql) {
        case SqlType::integer:
            dbd2c(at, static_cast<int>(col.size), &value, col.type == dbYEARDAY ? dbYEARDAY : dbINTEGER);
            sqlite3_result_int64(context, value.i);
            return SQLITE_OK;
        case SqlType::real: {
            LibraryMessages messages;
            if (dbd2c(at, static_cast<int>(col.size), &value, col.type) != 0) {
                const std::string why = "field " + col.name + " of record #" + std::to_string(c->current) + " of " +
                                        shape.name + " holds no number: '" +
                                        std::string(at, static_cast<size_t>(col.size)) + "'";
                messages.take();
                sqlite3_result_error(context, why.c_str(), -1);
                return SQLITE_ERROR;
            }
            sqlite3_result_double(context, value.d);
            return SQLITE_OK;
        }
        case SqlType::text:
            return text_result(context, at, col.size);
        case SqlType::blob:
            break;
    }
    sqlite3_result_blob(context, at, static_cast<int>(col.size), SQLITE_TRANSIENT);
    return SQLITE_OK;
}

}  // namespace lg_sql
