// xColumn: one field of the current record as an SQL value, its bytes
// copied guarded (dbget).  When the record before gave few cells (a join
// asks two or three of each row) only the field asked for is copied, since
// a whole record per row is then mostly bytes nobody reads; when it gave
// many (a copy of the table) the record is copied once, at its first cell,
// rather than resolved once per field.  A field whose bytes are exactly the
// null record's there is NULL (as dbis_null tells), any other is converted
// by dbd2c as the library reads it.
#include <cstring>
#include <string>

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

// What dbd2c reads from an Integer field (atol of its text), for the texts
// the format writes: blanks, a sign, at most 18 digits, then anything.
// false for any other text, which dbd2c reads.
bool plain_integer(const char *at, long size, long *out) {
    long i = 0;
    while (i < size && at[i] == ' ') i++;
    bool negative = false;
    if (i < size && (at[i] == '-' || at[i] == '+')) negative = at[i++] == '-';
    long v = 0;
    int digits = 0;
    for (; i < size && at[i] >= '0' && at[i] <= '9'; i++, digits++) {
        if (digits == 18) return false;
        v = v * 10 + (at[i] - '0');
    }
    // atol skips the other white space too.
    if (digits == 0 && i < size && at[i] != '\0' && std::strchr("\t\n\v\f\r", at[i])) return false;
    *out = negative ? -v : v;
    return true;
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
    const Column &col = shape.columns[static_cast<size_t>(column)];
    if (c->cell_row != c->current) {
        c->cell_row = c->current;
        c->cells_before = c->cells;
        c->cells = 0;
    }
    c->cells++;
    // More cells than this, and a record is cheaper copied whole.
    constexpr int kFieldCells = 4;
    // The field's bytes and dbget's terminator.
    char small[128];
    std::string large;
    char *at = small;
    Dbptr field = col.field;
    if (c->cells_before > kFieldCells || c->row_of == c->current) {
        field.field = dbALL;
        if (c->row_of != c->current) c->row.resize(static_cast<size_t>(shape.record_size) + 1);
        at = c->row.data();
    } else if (col.size + 1 > static_cast<long>(sizeof small)) {
        large.assign(static_cast<size_t>(col.size) + 1, '\0');
        at = large.data();
    }
    field.record = c->current;
    if (c->row_of == c->current) {
        at += col.offset;
    } else if (dbget(field, at) != 0) {
        // Read again under a mark for the library's reason: a read that
        // succeeds registers nothing, and marks cost a lock per cell.
        LibraryMessages messages;
        const int again = dbget(field, at);
        const std::string why = again != 0 ? messages.take() : "the record changed while it was read";
        sqlite3_result_error(context, why.c_str(), -1);
        return vtab_error(vtab, SQLITE_ERROR,
                          "can't read record #" + std::to_string(c->current) + " of " + shape.name + ": " + why);
    } else if (field.field == dbALL) {
        c->row_of = c->current;
        at += col.offset;
    }
    if (col.has_null && std::memcmp(at, col.null_text.data(), static_cast<size_t>(col.size)) == 0) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    Dbvalue value{};
    switch (col.sql) {
        case SqlType::integer:
            if (col.type == dbINTEGER && plain_integer(at, col.size, &value.i)) {
                sqlite3_result_int64(context, value.i);
                return SQLITE_OK;
            }
            dbd2c(at, static_cast<int>(col.size), &value, col.type == dbYEARDAY ? dbYEARDAY : dbINTEGER);
            sqlite3_result_int64(context, value.i);
            return SQLITE_OK;
        case SqlType::real: {
            if (dbd2c(at, static_cast<int>(col.size), &value, col.type) != 0) {
                const std::string why = "field " + col.name + " of record #" + std::to_string(c->current) + " of " +
                                        shape.name + " holds no number: '" +
                                        std::string(at, static_cast<size_t>(col.size)) + "'";
                // Whatever the reading registered goes: read again under a mark.
                LibraryMessages messages;
                dbd2c(at, static_cast<int>(col.size), &value, col.type);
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
