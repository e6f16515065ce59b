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

void append_readable_time(double t, std::string &out) {
    if (!(std::fabs(t) < kFastLimit)) return append_strtime(t, out);
    // strtime's one rounding: the product is exact in a long double.
    const int64_t ms = static_cast<int64_t>(std::nearbyintl(static_cast<long double>(t) * 1000.0L));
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
        if (blank == std::string::npos) return append_strtime(t, out);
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

}  // namespace lgdb
