// Readable times for show's cells (see readable_time.h).
#include "readable_time.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "lg/host.h"

namespace lgdb {

namespace {

// Beyond this many seconds from 1970 (about 3 million years) strtime's
// own rendering is used whole: its limits lie far outside.
constexpr double kFastLimit = 1e14;

void append_strtime(double t, std::string &out) {
    char *text = strtime(t);
    if (text) out += text;
    std::free(text);
}

void append_two(std::string &out, int64_t v) {
    const char digits[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    out.append(digits, 2);
}

}  // namespace

namespace {

// The text of ms milliseconds since 1970, |ms| below kFastLimit seconds.
void append_milliseconds(int64_t ms, std::string &out) {
    int64_t day = ms / 86400000;
    if (ms % 86400000 < 0) day--;
    const int64_t in_day = ms - day * 86400000;
    thread_local int64_t kept_day = INT64_MIN;
    thread_local std::string kept_date;
    if (day != kept_day) {
        // The day's first instant, a whole number of milliseconds: strtime
        // shows its date followed by a blank and 00:00:00.000.
        std::string whole;
        append_strtime(static_cast<double>(day) * 86400.0, whole);
        const size_t blank = whole.find(' ');
        if (blank == std::string::npos) return append_strtime(static_cast<double>(ms) / 1000.0, out);
        kept_date.assign(whole, 0, blank);
        kept_day = day;
    }
    out += kept_date;
    out += ' ';
    append_two(out, in_day / 3600000);
    out += ':';
    append_two(out, in_day / 60000 % 60);
    out += ':';
    append_two(out, in_day / 1000 % 60);
    out += '.';
    const int64_t milli = in_day % 1000;
    const char digits[3] = {static_cast<char>('0' + milli / 100), static_cast<char>('0' + milli / 10 % 10),
                            static_cast<char>('0' + milli % 10)};
    out.append(digits, 3);
}

}  // namespace

void append_readable_time(double t, std::string &out) {
    if (!(std::fabs(t) < kFastLimit)) return append_strtime(t, out);
    // strtime's one rounding: the product is exact in a long double.
    append_milliseconds(static_cast<int64_t>(std::nearbyintl(static_cast<long double>(t) * 1000.0L)), out);
}

bool append_readable_time_text(const char *text, size_t n, std::string &out) {
    // strtime rounds the double nearest the text.  For at most ten digits
    // before the point that double is within 2e-6 of a millisecond of the
    // text's value, and with at most five after it the value is a whole
    // hundredth of a millisecond: unless it lies exactly halfway between
    // two milliseconds (where the double's side of the half decides) both
    // round to the same millisecond, the text's own rounding.
    size_t i = 0;
    const bool minus = i < n && text[i] == '-';
    if (minus) i++;
    int64_t whole = 0;
    const size_t digits_from = i;
    while (i < n && text[i] >= '0' && text[i] <= '9' && i - digits_from < 10) whole = whole * 10 + (text[i++] - '0');
    if (i == digits_from) return false;
    int64_t fraction = 0;  // in hundredths of a millisecond
    size_t decimals = 0;
    if (i < n && text[i] == '.') {
        i++;
        while (i < n && text[i] >= '0' && text[i] <= '9' && decimals < 5) {
            fraction = fraction * 10 + (text[i++] - '0');
            decimals++;
        }
    }
    if (i != n) return false;
    for (size_t d = decimals; d < 5; d++) fraction *= 10;
    const int64_t below = fraction % 100;  // hundredths past the millisecond
    if (below == 50) return false;
    const int64_t ms = whole * 1000 + fraction / 100 + (below > 50 ? 1 : 0);
    append_milliseconds(minus ? -ms : ms, out);
    return true;
}

}  // namespace lgdb
