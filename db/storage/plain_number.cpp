// Numeric field text in its plain forms, read in one pass: what the
// storage layer's conversion gives for such text, without its copies.
#include "storage/plain_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace lg_storage {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool plain_real(const char *p, long width, double *d) {
    const char *const end = p + width;
    while (p < end && *p == ' ') p++;
    const char *const start = p;
    const bool negative = p < end && *p == '-';
    if (negative) p++;
    // The digits as one integer; it wraps past 19 digits, where only the
    // slow path below uses the text.
    uint64_t mantissa = 0;
    const char *const whole = p;
    for (unsigned c; p < end && (c = static_cast<unsigned char>(*p) - '0') <= 9; p++) mantissa = mantissa * 10 + c;
    const long digits = p - whole;
    long fraction = 0;
    if (p < end && *p == '.') {
        const char *const first = ++p;
        for (unsigned c; p < end && (c = static_cast<unsigned char>(*p) - '0') <= 9; p++) mantissa = mantissa * 10 + c;
        fraction = p - first;
    }
    if (digits + fraction == 0) return false;
    const char *const number_end = p;
    while (p < end && *p == ' ') p++;
    if (p != end) return false;  // an exponent, a tab, a NUL, a date: the full conversion decides
    if (digits + fraction <= 15) {
        // Both operands exact, so one rounded division: the correctly
        // rounded value, which is what from_chars gives.
        const double v = static_cast<double>(mantissa) / kPow10[fraction];
        *d = negative ? -v : v;
        return true;
    }
    bool nonzero = false;  // a digit other than 0
    for (const char *q = whole; q < number_end; q++) nonzero |= *q != '0' && *q != '.';
    double v = 0;
    const auto [ptr, ec] = std::from_chars(start, number_end, v, std::chars_format::general);
    if (ec != std::errc() || ptr != number_end || !(std::isnormal(v) || (v == 0.0 && !nonzero))) return false;
    *d = v;
    return true;
}

bool plain_integer(const char *p, long width, long *i) {
    const char *const end = p + width;
    while (p < end && *p == ' ') p++;
    const bool negative = p < end && *p == '-';
    if (negative) p++;
    long v = 0;
    int digits = 0;
    for (; p < end && is_digit(*p); p++, digits++) {
        if (digits == 18) return false;  // could overflow: the full conversion decides
        v = v * 10 + (*p - '0');
    }
    // What follows the digits ends the number, as it ends atol's.
    if (digits == 0) return false;
    *i = negative ? -v : v;
    return true;
}

}  // namespace lg_storage
