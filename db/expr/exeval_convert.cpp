// Conversions between value types during evaluation, the failure and
// placeholder values of each type, and the report of a node that has no
// value.
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "expr/p_eval.h"
#include "p_host.h"

namespace lg_expr {

namespace {

// The smallest 32-bit integer, held in a long. An ordinary result can be this very number, so the
// conversions below also call Evaluation::fail, and the value alone proves no failure.
constexpr long kFailedInteger = -2147483648L;

// A double that a long can hold after flooring or truncation.
bool fits_long(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

// The text read as a number: fix_strtod with errno cleared, nothing but
// blanks after it.
bool text_number(const char *s, double *d) {
    char *end = nullptr;
    // A successful strtod leaves errno as it was, so an old error would make good text fail.
    errno = 0;
    *d = fix_strtod(s ? s : "", &end);
    // "12 " passes, "12x" stops at the x and fails, and an empty text fails because end stays at
    // s.
    return errno == 0 && end && end != s && whitespace(end);
}

char *printed(Evaluation &ev, const char *fmt, ...) LG_PRINTF(2, 3);
char *printed(Evaluation &ev, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char buf[64];
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text needs, which may exceed buf, so the count is held
    // to 63; an error gives an empty text.
    const size_t len = n > 0 ? std::min(static_cast<size_t>(n), sizeof buf - 1) : 0;
    char *s = ev.room(len + 1);
    std::memcpy(s, buf, len);
    s[len] = '\0';
    return s;
}

}  // namespace

const char *type_name(int type) {
    switch (type) {
    case dbBOOLEAN: return "dbBOOLEAN";
    case dbINTEGER: return "dbINTEGER";
    case dbREAL: return "dbREAL";
    case dbTIME: return "dbTIME";
    case dbYEARDAY: return "dbYEARDAY";
    case dbSTRING: return "dbSTRING";
    case exREGEXP: return "regular expression";
    case dbINVALID: return "dbINVALID";
    default: return "** Unknown **";
    }
}

Exvalue failure_value(int type) {
    Exvalue v;
    if (is_real_type(type))
        v.d = HUGE_VAL;
    else if (type == dbSTRING)
        v.s = nullptr;
    else
        v.i = kFailedInteger;
    return v;
}

// Differs from failure_value for strings alone: an empty literal instead of null, which must be
// neither written to nor freed.
Exvalue placeholder(int type) {
    Exvalue v = failure_value(type);
    if (type == dbSTRING) v.s = const_cast<char *>("");
    return v;
}

// Logs the first message of an evaluation and drops later ones, but flags the failure each time. A
// null node gets the integer placeholder.
Exvalue no_value(Evaluation &ev, Expression *node, const std::string &what) {
    if (!ev.reported_no_value) {
        elog_log(0, "expression has no value: %s\n", what.c_str());
        ev.reported_no_value = true;
    }
    Evaluation::fail();
    return placeholder(node ? node->type : 0);
}

// The type of node->left tells which member of from is valid, and node->type which member of the
// result is set.
Exvalue eval_conversion(Evaluation &ev, Expression *node, Exvalue from) {
    const int source = node->left->type;
    const int target = node->type;
    Exvalue v;
    if (target == 0) {
        // The source's own failure, when it had no type either, was
        // reported where it happened.
        if (source == 0) {
            Evaluation::fail();
            return placeholder(0);
        }
        return no_value(ev, node, format("%s converted to no type", type_name(source)));
    }
    switch (target) {
    case dbBOOLEAN:
        if (is_integer_type(source)) return v.i = from.i != 0, v;
        if (is_real_type(source)) return v.i = from.d != 0.0, v;  // a NaN is true
        // Text is true when it is not empty, so "0" and "false" are both true.
        if (source == dbSTRING) return v.i = from.s && *from.s, v;
        break;
    case dbINTEGER:
    case dbYEARDAY:
        if (is_integer_type(source)) return from;
        if (is_real_type(source)) {
            // Rounds down, so -2.5 becomes -3. A NaN or an infinity fails both range checks as
            // well and ends in no_value.
            const double f = std::floor(from.d);
            if (!fits_long(f)) return no_value(ev, node, format("%g converted to %s", from.d, type_name(target)));
            return v.i = static_cast<long>(f), v;
        }
        if (source == dbSTRING) {
            double d;
            // Text is cut towards zero, unlike a real: "-2.5" becomes -2. The range test truncates
            // first so that it judges the number the cast will produce.
            if (!text_number(from.s, &d) || !fits_long(std::trunc(d))) {
                Evaluation::fail();
                return v.i = kFailedInteger, v;
            }
            return v.i = static_cast<long>(d), v;
        }
        break;
    case dbREAL:
        // Integers beyond 2^53 may be rounded here. A boolean is not accepted and reaches the
        // error at the end.
        if (source == dbINTEGER || source == dbYEARDAY) return v.d = static_cast<double>(from.i), v;
        if (is_real_type(source)) return from;
        if (source == dbSTRING) {
            double d;
            if (!text_number(from.s, &d)) {
                Evaluation::fail();
                return v.d = HUGE_VAL, v;
            }
            return v.d = d, v;
        }
        break;
    case dbTIME:
        if (source == dbYEARDAY) return v.d = epoch(from.i), v;
        if (source == dbINTEGER) return v.d = static_cast<double>(from.i), v;
        if (is_real_type(source)) return from;
        if (source == dbSTRING) {
            double t = HUGE_VAL;
            if (zstr2epoch(from.s ? from.s : "", &t) != 0) {
                Evaluation::fail();
                return v.d = HUGE_VAL, v;
            }
            return v.d = t, v;
        }
        break;
    case dbSTRING:
        if (source == dbBOOLEAN) return v.s = const_cast<char *>(from.i ? "true" : "false"), v;
        if (source == dbINTEGER || source == dbYEARDAY) return v.s = printed(ev, "%ld", from.i), v;
        // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
        if (source == dbREAL) return v.s = printed(ev, "%g", from.d), v;
        if (source == dbTIME) return v.s = ev.keep(strtime(from.d)), v;
        if (source == dbSTRING) return from;
        break;
    default:
        break;
    }
    // Reached by pairs the cases above leave out, such as boolean to real. The value goes back
    // unconverted, so the failure flag is what counts.
    elog_log(0, "Bad conversion (compile error) from %s to %s\n", type_name(source), type_name(target));
    Evaluation::fail();
    return from;
}

}  // namespace lg_expr
