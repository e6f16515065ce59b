// SQL values as field values.
#include "sql_operand.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lg_sql {

// An integer is tried first so that large whole numbers keep every digit. On false, *out is left
// as it was.
bool read_number(const char *text, Operand *out) {
    if (!text) return false;
    while (std::isspace(static_cast<unsigned char>(*text))) text++;
    if (!*text) return false;
    char *end = nullptr;
    errno = 0;
    const long long i = std::strtoll(text, &end, 10);
    const char *rest = end;
    while (std::isspace(static_cast<unsigned char>(*rest))) rest++;
    // "12 " is an integer. "12.0" leaves ".0" unread, and "9223372036854775808" sets errno by
    // overflowing, so both go on to be read as reals.
    if (end != text && !*rest && errno == 0) {
        out->kind = Operand::integer;
        out->i = i;
        return true;
    }
    const double d = std::strtod(text, &end);
    rest = end;
    while (std::isspace(static_cast<unsigned char>(*rest))) rest++;
    // Leftover characters refuse the text ("12abc"), and so does a value that isn't finite
    // ("1e999").
    if (end == text || *rest || !std::isfinite(d)) return false;
    out->kind = Operand::real;
    out->d = d;
    return true;
}

// The kind starts as none and is set only on success, so each early return says that no field
// value fits.
Operand operand_for(const Column &column, sqlite3_value *value) {
    Operand out;
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL || type == SQLITE_BLOB || column.sql == SqlType::blob) return out;
    if (column.sql == SqlType::text) {
        const unsigned char *t = sqlite3_value_text(value);
        if (!t) return out;
        out.kind = Operand::text;
        // The length is asked after the text, so it counts the bytes of that same UTF-8 form.
        out.s.assign(reinterpret_cast<const char *>(t), static_cast<size_t>(sqlite3_value_bytes(value)));
        return out;
    }
    if (type == SQLITE_INTEGER) {
        out.kind = Operand::integer;
        out.i = sqlite3_value_int64(value);
    } else if (type == SQLITE_FLOAT) {
        out.d = sqlite3_value_double(value);
        if (std::isfinite(out.d)) out.kind = Operand::real;
    } else {
        read_number(reinterpret_cast<const char *>(sqlite3_value_text(value)), &out);
    }
    return out;
}

}  // namespace lg_sql
