// Numbers to and from text the same way under every locale: fix_strtod
// always reads "." as the decimal point and also Fortran "d" exponents;
// strdbl writes the shortest text that reads back as the same double.
#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "p_host.h"

namespace {

locale_t c_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (!l) elog_out_of_memory(__FILE__, __LINE__, __func__, 0, "the C locale");
        return l;
    }();
    return loc;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool starts_with_nocase(const char *s, const char *word) {
    for (; *word; s++, word++)
        if ((*s | 0x20) != *word) return false;
    return true;
}

}  // namespace

extern "C" {

double fix_strtod(const char *s, char **end) {
    const char *p = s;
    while (is_space(*p)) p++;
    const char *start = p;
    if (*p == '+' || *p == '-') p++;
    if (starts_with_nocase(p, "inf") || starts_with_nocase(p, "nan")) {
        // No hexadecimal can start this way; strtod reads these forms.
        char *e;
        double v = strtod_l(start, &e, c_locale());
        if (end) *end = e == start ? const_cast<char *>(s) : e;
        return e == start ? 0.0 : v;
    }
    // The decimal form, checked here so that strtod never sees "0x..." and
    // so that a "d" exponent can be rewritten as "e".
    const char *digits = p;
    bool nonzero = false;  // a digit other than 0 in the mantissa
    while (is_digit(*p)) nonzero |= *p++ != '0';
    size_t mantissa = static_cast<size_t>(p - digits);
    if (*p == '.') {
        p++;
        const char *frac = p;
        while (is_digit(*p)) nonzero |= *p++ != '0';
        mantissa += static_cast<size_t>(p - frac);
    }
    if (mantissa == 0) {
        if (end) *end = const_cast<char *>(s);
        return 0.0;
    }
    bool fortran = false;
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (is_digit(*q)) {
            fortran = *p == 'd' || *p == 'D';
            while (is_digit(*q)) q++;
            p = q;
        }
    }
    // Most field texts are plain decimals: read them in place, without the
    // copy and the locale-bound strtod, which cost as much as the rest of a
    // field read.  from_chars rounds as strtod does; results where strtod
    // would set ERANGE (overflow, underflow to a subnormal or zero) take
    // the slow path so that errno is set the same way.
    if (!fortran) {
        const char *from = *start == '+' ? start + 1 : start;
        double v;
        const auto [ptr, ec] = std::from_chars(from, p, v, std::chars_format::general);
        if (ec == std::errc() && ptr == p && (std::isnormal(v) || (v == 0.0 && !nonzero))) {
            if (end) *end = const_cast<char *>(p);
            return v;
        }
    }
    size_t len = static_cast<size_t>(p - start);
    char small[128];
    std::string large;
    char *copy = small;
    if (len >= sizeof small) {
        large.assign(start, len);
        copy = large.data();
    } else {
        std::memcpy(small, start, len);
        small[len] = '\0';
    }
    for (char *c = copy; *c; c++)
        if (*c == 'd' || *c == 'D') *c = 'e';
    double v = strtod_l(copy, nullptr, c_locale());
    if (end) *end = const_cast<char *>(p);
    return v;
}

char *strdbl(double d, char *buf) {
    if (std::isnan(d)) {
        std::strcpy(buf, "nan");
        return buf;
    }
    if (std::isinf(d)) {
        std::strcpy(buf, d < 0 ? "-inf" : "inf");
        return buf;
    }
    // The shortest round-trip digits give the least precision worth trying:
    // fewer digits cannot read back as d.  More digits can still give a
    // shorter text ("100" is shorter than "1e+02"), so every precision up to
    // 17 is tried; of equally short texts the one without an exponent wins.
    char tmp[64];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, d, std::chars_format::scientific);
    int least = 0;
    for (char *c = tmp; c < r.ptr && *c != 'e'; c++) least += is_digit(*c);
    if (least < 1) least = 1;
    char best[32] = "";
    size_t best_len = 0;
    bool best_exp = false;
    for (int precision = least; precision <= 17; precision++) {
        char text[32];
        auto w = std::to_chars(text, text + sizeof text - 1, d, std::chars_format::general, precision);
        *w.ptr = '\0';
        if (fix_strtod(text, nullptr) != d) continue;
        size_t len = static_cast<size_t>(w.ptr - text);
        bool has_exp = std::memchr(text, 'e', len) != nullptr;
        if (!best_len || len < best_len || (len == best_len && best_exp && !has_exp)) {
            std::memcpy(best, text, len + 1);
            best_len = len;
            best_exp = has_exp;
        }
    }
    std::memcpy(buf, best, best_len + 1);
    return buf;
}

}  // extern "C"
