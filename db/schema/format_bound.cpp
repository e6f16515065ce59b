// The widest width or precision a field's format may ask for.  printf
// spends time on every character a width or precision calls for
// ("%999999999ld" took 6.5 s a value), and nothing past the field's width
// reaches the record; formats up to 1023 wide were written whole before,
// so those stay allowed for narrow fields too.
#include <cstdlib>
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace lg_schema {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number at p, saturated well past any bound; p is left after it.
long number_at(const char *&p) {
    long v = 0;
    for (; is_digit(*p); p++)
        if (v < 1000000000L) v = v * 10 + (*p - '0');
    return v;
}

}  // namespace

long format_width_bound(long field_width) { return field_width > dbMAX_FORMAT_WIDTH ? field_width : dbMAX_FORMAT_WIDTH; }

bool format_width_allowed(const char *fmt, long field_width) {
    if (!fmt) return true;
    const long bound = format_width_bound(field_width);
    for (const char *p = fmt; *p;) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            p++;
            continue;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') p++;
        const long width = number_at(p);
        long precision = 0;
        if (*p == '.') {
            p++;
            precision = number_at(p);
        }
        const long asked = width > precision ? width : precision;
        if (asked > bound) {
            char *shown = db_shown_name(fmt);
            const std::string message =
                "format '" + std::string(shown) + "' asks for " + (width >= precision ? "a width" : "a precision") +
                " of " + (asked >= 1000000000L ? std::string("1000000000 or more") : std::to_string(asked)) +
                ", more than the " + std::to_string(bound) + " allowed for a field of width " +
                std::to_string(field_width);
            std::free(shown);
            DB_error(const_cast<char *>(message.c_str()));
            return false;
        }
    }
    return true;
}

}  // namespace lg_schema
