// Values for writes: conversion, the width check, reading back, writing.
#include "field_value.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "library_messages.h"
#include "sql_operand.h"

namespace lg_sql {

namespace {

// Decides which member of FieldValue carries a number: i for these three types, d for Time and
// Real. Conversion, reading back, comparing and writing all ask here, so a type added to the list
// moves to i in every one of them at once.
bool integer_column(const Column &c) { return c.type == dbINTEGER || c.type == dbYEARDAY || c.type == dbBOOLEAN; }

// SQLite gives no text for NULL or when the conversion runs out of memory; both come out as an
// empty string.
std::string shown(sqlite3_value *value) {
    const unsigned char *t = sqlite3_value_text(value);
    return t ? reinterpret_cast<const char *>(t) : "";
}

// The field's text of a number as its format makes it: false when it is cut.
bool fits(const Column &column, const FieldValue &v, std::string *error) {
    char *format = nullptr;
    dbquery(column.field, dbFORMAT, &format);
    // One byte more than the field, while dbc2d is told the field's own width.
    std::vector<char> buf(static_cast<size_t>(column.size) + 1, ' ');
    Dbvalue value{};
    if (integer_column(column)) value.i = v.i;
    else value.d = v.d;
    LibraryMessages messages;
    // A Boolean is formatted as an integer, matching the value.i filled in above and the way
    // stored_value reads it back.
    const int type = column.type == dbBOOLEAN ? dbINTEGER : column.type;
    const int cut = dbc2d(&value, buf.data(), static_cast<int>(column.size), format, type);
    if (cut == 0) return true;
    // Taken even when cut is 1 and the text goes unused, so that the library's complaint does not
    // stay in its register beside the SQL error.
    const std::string why = messages.take();
    *error = "the value " + (integer_column(column) ? std::to_string(v.i) : std::to_string(v.d)) +
             " does not fit the " + std::to_string(column.size) + " characters of field " + column.name +
             (cut == 1 ? "" : ": " + why);
    return false;
}

}  // namespace

// Settles null, blob and text columns first, so everything after them deals with a number, which
// must pass fits() before the value is accepted.
bool field_value(const Column &column, sqlite3_value *value, FieldValue *out, std::string *error) {
    *out = FieldValue();
    // Read before any call of shown(), because SQLite leaves a value's type undefined once it has
    // been converted to text.
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) {
        if (!column.has_null) {
            *error = "field " + column.name + " has no null value to write";
            return false;
        }
        out->null = true;
        return true;
    }
    if (column.sql == SqlType::blob || type == SQLITE_BLOB) {
        *error = "field " + column.name + " takes no " + (type == SQLITE_BLOB ? "blob" : "value through SQL");
        return false;
    }
    if (column.sql == SqlType::text) {
        out->s = shown(value);
        // The width is compared in bytes: a two-byte UTF-8 letter takes two places of the field. A
        // text that exactly fills it passes.
        if (static_cast<long>(out->s.size()) > column.size) {
            *error = "'" + out->s + "' is wider than the " + std::to_string(column.size) + " characters of field " +
                     column.name;
            return false;
        }
        return true;
    }
    Operand number;
    if (type == SQLITE_INTEGER) {
        number.kind = Operand::integer;
        number.i = sqlite3_value_int64(value);
    } else if (type == SQLITE_FLOAT) {
        number.kind = Operand::real;
        number.d = sqlite3_value_double(value);
    } else if (!read_number(shown(value).c_str(), &number)) {
        // A time may be given as the library reads times.
        double t = 0;
        // Collects what a failed time reading registers; the take() on either path below removes
        // it, as only the error made here should reach SQL.
        LibraryMessages messages;
        if (column.type == dbTIME && zstr2epoch(shown(value).c_str(), &t) == 0) {
            messages.take();
            out->d = t;
            return fits(column, *out, error);
        }
        messages.take();
        *error = "field " + column.name + " takes a number, not '" + shown(value) + "'";
        return false;
    }
    if (integer_column(column)) {
        const double d = number.number();
        // 3.0 is taken as 3 and 3.5 refused. The limit 9.2e18 lies just under 2^63 (about
        // 9.223e18), so the cast to a 64-bit long stays in range; an infinity is refused here too.
        if (number.kind == Operand::real && (d != std::floor(d) || std::fabs(d) > 9.2e18)) {
            *error = "field " + column.name + " takes a whole number, not " + shown(value);
            return false;
        }
        out->i = number.kind == Operand::integer ? static_cast<long>(number.i) : static_cast<long>(d);
    } else {
        out->d = number.number();
        // An SQL literal such as 9e999 arrives as infinity and is stopped before it is formatted.
        if (!std::isfinite(out->d)) {
            *error = "field " + column.name + " takes a finite number";
            return false;
        }
    }
    return fits(column, *out, error);
}

FieldValue stored_value(const Column &column, const char *row) {
    FieldValue v;
    const char *at = row + column.offset;
    // Tested before any conversion, since a null text may also read as an ordinary number. The
    // comparison covers the full width, so null_text must hold at least column.size bytes.
    if (column.has_null && std::memcmp(at, column.null_text.data(), static_cast<size_t>(column.size)) == 0) {
        v.null = true;
        return v;
    }
    std::string field(at, static_cast<size_t>(column.size));
    if (column.sql == SqlType::text) {
        // The text ends at the first zero byte, if any, and then loses its trailing blanks: "ab  "
        // in a field of four reads as "ab".
        size_t n = std::strlen(field.c_str());
        while (n > 0 && field[n - 1] == ' ') n--;
        v.s = field.substr(0, n);
        return v;
    }
    Dbvalue value{};
    LibraryMessages messages;
    if (integer_column(column)) {
        dbd2c(field.data(), static_cast<int>(column.size), &value, column.type == dbYEARDAY ? dbYEARDAY : dbINTEGER);
        v.i = value.i;
    } else if (dbd2c(field.data(), static_cast<int>(column.size), &value, column.type) == 0) {
        v.d = value.d;
    } else {
        v.d = NAN;  // no number: any value written differs from it
    }
    messages.take();
    return v;
}

// Two nulls are equal, and a null differs from every value, 0 and the empty text included. The NAN
// stored_value gives for an unreadable number equals nothing, itself included.
bool same_value(const Column &column, const FieldValue &a, const FieldValue &b) {
    if (a.null || b.null) return a.null == b.null;
    if (column.sql == SqlType::text) return a.s == b.s;
    if (integer_column(column)) return a.i == b.i;
    return a.d == b.d;
}

int write_field(Dbptr record, const Column &column, const FieldValue &value) {
    char *name = const_cast<char *>(column.name.c_str());
    if (value.null) {
        Dbptr field = record;
        // The copy addresses the one field, so dbput replaces its bytes with the null text and
        // leaves the rest of the record alone.
        field.field = column.field.field;
        std::string text = column.null_text;
        return dbput(field, text.data());
    }
    if (column.sql == SqlType::text) {
        std::string text = value.s;
        return dbputv(record, nullptr, name, text.data(), nullptr);
    }
    // Passed as a long here and as a double below, following integer_column like the conversion
    // did.
    if (integer_column(column)) return dbputv(record, nullptr, name, value.i, nullptr);
    return dbputv(record, nullptr, name, value.d, nullptr);
}

}  // namespace lg_sql
