// Rendering times as text: strftime-like codes (plus %s for milliseconds)
// worked out from our own calendar, in UTC or a zone from the zone
// database, and the fixed renderings strtime, strdate and strydtime.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "p_host.h"
#include "p_time.h"

namespace lg_host {

namespace {

// Indexed by wday, so Sunday must stay first. %a takes the first three letters of an entry, as %b
// does with the months, so no name may be shorter than that.
const char *const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// One instant split into local calendar fields for a zone. break_down fills it and render only
// reads it, so codes expanded by recursion all see the same moment.
struct Broken {
    int64_t year;
    int month, mday, hour, minute, second, ms;
    int yday;  // 1-based
    int wday;  // 0 = Sunday
    // Seconds to add to UTC to get local time, negative west of Greenwich.
    int32_t utoff;
    std::string abbr;
};

// Every field comes from the time rounded once to the millisecond, so that
// 59.9996 s shows as the next minute (or day, or year) in all of them.
bool break_down(double t, const Zone &zone, Broken &b) {
    // Must come before the rounding, since converting a NaN or an oversized value to int64_t is
    // undefined.
    if (!std::isfinite(t) || std::fabs(t) >= kRenderLimit) return false;
    int64_t ms = rounded_milliseconds(t);
    // Floor division keeps times before 1970 in the right second: -1 ms belongs to second -1, not
    // 0.
    TimeType tt = zone_type_at(zone, floor_div(ms, 1000));
    int64_t local = ms + static_cast<int64_t>(tt.utoff) * 1000;
    // Flooring keeps in_day within 0 to 86399999. For local = -1, days is -1 and in_day is
    // 86399999, which reads as 1969-12-31 23:59:59.999.
    int64_t days = floor_div(local, 86400000);
    int64_t in_day = local - days * 86400000;
    civil_from_days(days, &b.year, &b.month, &b.mday);
    b.hour = static_cast<int>(in_day / 3600000);
    b.minute = static_cast<int>(in_day / 60000 % 60);
    b.second = static_cast<int>(in_day / 1000 % 60);
    b.ms = static_cast<int>(in_day % 1000);
    b.yday = static_cast<int>(days - days_from_civil(b.year, 1, 1) + 1);
    b.wday = weekday_of_days(days);
    b.utoff = tt.utoff;
    b.abbr = tt.abbr;
    return true;
}

// The format must consume exactly one long long, because v is always passed as that type.
void put(std::string &out, const char *fmt, long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    out += buf;
}

// Years of four digits or more; before year 0 with a minus sign.
void put_year(std::string &out, int64_t y) {
    if (y < 0) {
        out += '-';
        y = -y;
    }
    put(out, "%04lld", y);
}

// A year has 53 ISO weeks when January 1 is a Thursday (2015), or a Wednesday in a leap year
// (2020).
int iso_weeks_in_year(int64_t y) {
    int jan1 = weekday_of_days(days_from_civil(y, 1, 1));
    return jan1 == 4 || (jan1 == 3 && is_leap_year(y)) ? 53 : 52;
}

// Days near New Year can belong to a neighbouring ISO year. Friday 2021-01-01 gives (1 - 5 + 10) /
// 7 = 0, so it falls in week 53 of 2020. Tuesday 2024-12-31 gives 374 / 7 = 53, but 2024 has 52
// weeks, so it is week 1 of 2025.
void iso_week(const Broken &b, int64_t &iso_year, int &week) {
    int wday = b.wday == 0 ? 7 : b.wday;
    iso_year = b.year;
    week = (b.yday - wday + 10) / 7;
    if (week < 1) {
        iso_year--;
        week = iso_weeks_in_year(iso_year);
    } else if (week > iso_weeks_in_year(b.year)) {
        iso_year++;
        week = 1;
    }
}

// Appends to out without clearing it, which lets composite codes such as %F call render again with
// a simpler format. Those inner formats must not lead back to the code that uses them.
void render(const Broken &b, const char *fmt, std::string &out) {
    for (const char *p = fmt; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // A lone % at the end is printed. Stepping past it would land on the terminator, and the
        // loop would then read beyond the string.
        if (!p[1]) {
            out += '%';
            break;
        }
        p++;
        // The locale modifiers change nothing in the one locale we have.
        if ((*p == 'E' || *p == 'O') && p[1]) p++;
        int hour12 = b.hour % 12 == 0 ? 12 : b.hour % 12;
        int64_t iso_year;
        int week;
        switch (*p) {
        case 'Y': put_year(out, b.year); break;
        // Flooring makes %C and %y agree for negative years: year -5 gives century -1 and year 95,
        // and -1 * 100 + 95 is -5 again.
        case 'C': put(out, "%02lld", floor_div(b.year, 100)); break;
        case 'y': put(out, "%02lld", b.year - floor_div(b.year, 100) * 100); break;
        case 'G': iso_week(b, iso_year, week); put_year(out, iso_year); break;
        case 'g': iso_week(b, iso_year, week); put(out, "%02lld", iso_year - floor_div(iso_year, 100) * 100); break;
        case 'V': iso_week(b, iso_year, week); put(out, "%02lld", week); break;
        // Days before the first Sunday are week 0. %W does the same for Monday by renumbering the
        // weekdays so that Monday is 0.
        case 'U': put(out, "%02lld", (b.yday - 1 + 7 - b.wday) / 7); break;
        case 'W': put(out, "%02lld", (b.yday - 1 + 7 - (b.wday + 6) % 7) / 7); break;
        case 'm': put(out, "%02lld", b.month); break;
        case 'd': put(out, "%02lld", b.mday); break;
        case 'e': put(out, "%2lld", b.mday); break;
        case 'j': put(out, "%03lld", b.yday); break;
        case 'H': put(out, "%02lld", b.hour); break;
        case 'k': put(out, "%2lld", b.hour); break;
        case 'I': put(out, "%02lld", hour12); break;
        case 'l': put(out, "%2lld", hour12); break;
        case 'M': put(out, "%02lld", b.minute); break;
        case 'S': put(out, "%02lld", b.second); break;
        case 's': put(out, "%03lld", b.ms); break;
        case 'p': out += b.hour < 12 ? "AM" : "PM"; break;
        case 'P': out += b.hour < 12 ? "am" : "pm"; break;
        case 'a': out.append(kDays[b.wday], 3); break;
        case 'A': out += kDays[b.wday]; break;
        case 'b':
        case 'h': out.append(kMonths[b.month - 1], 3); break;
        case 'B': out += kMonths[b.month - 1]; break;
        case 'u': put(out, "%lld", b.wday == 0 ? 7 : b.wday); break;
        case 'w': put(out, "%lld", b.wday); break;
        case 'Z': out += b.abbr; break;
        case 'z': {
            // Splitting the magnitude keeps the sign out of the minutes: -19800 gives "-0530".
            // Leftover seconds are dropped.
            int32_t off = b.utoff < 0 ? -b.utoff : b.utoff;
            out += b.utoff < 0 ? '-' : '+';
            put(out, "%02lld", off / 3600);
            put(out, "%02lld", off / 60 % 60);
            break;
        }
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '%': out += '%'; break;
        case 'D':
        case 'x': render(b, "%m/%d/%y", out); break;
        case 'F': render(b, "%Y-%m-%d", out); break;
        case 'T':
        case 'X': render(b, "%H:%M:%S", out); break;
        case 'R': render(b, "%H:%M", out); break;
        case 'r': render(b, "%I:%M:%S %p", out); break;
        case 'c': render(b, "%a %b %e %H:%M:%S %Y", out); break;
        default:
            // Unknown codes are kept as written, so a mistake shows.
            out += '%';
            out += *p;
        }
    }
}

// Times that no calendar rendering can show (infinite, not a number, or
// beyond the calendar's exact range) appear as the number itself.
void render_number(double t, std::string &out) {
    char buf[40];
    if (std::isnan(t))
        std::snprintf(buf, sizeof buf, "nan");
    else if (std::isinf(t))
        std::snprintf(buf, sizeof buf, t > 0 ? "inf" : "-inf");
    else
        std::snprintf(buf, sizeof buf, "%.15g", t);
    out += buf;
}

char *new_text(const std::string &s) { return lg_strdup(s.c_str(), "time text"); }

// The zone is dereferenced unchecked, which holds only for names is_utc_name accepts, as find_zone
// answers those without reading a file. The temporary pointer lives until render_time returns.
char *render_utc(double t, const char *fmt) {
    std::string why;
    std::string out;
    render_time(t, fmt, *find_zone("", why), out);
    return new_text(out);
}

}  // namespace

// Appends to out. A null fmt renders as nothing, but a time that break_down refuses is written as
// a number whatever fmt says.
void render_time(double t, const char *fmt, const Zone &zone, std::string &out) {
    Broken b;
    if (!break_down(t, zone, b)) return render_number(t, out);
    render(b, fmt ? fmt : "", out);
}

}  // namespace lg_host

using namespace lg_host;

extern "C" {

char *epoch2str(double t, const char *fmt) { return render_utc(t, fmt); }

// A null zone means UTC. An unknown or malformed name is logged and yields a null pointer, so
// callers must check the result.
char *zepoch2str(double t, const char *fmt, const char *zone) {
    std::string why;
    std::shared_ptr<const Zone> z = find_zone(zone, why);
    if (!z) {
        elog_log(0, "zepoch2str: %s", why.c_str());
        return nullptr;
    }
    std::string out;
    render_time(t, fmt, *z, out);
    return new_text(out);
}

char *strtime(double t) { return render_utc(t, "%Y-%m-%d %H:%M:%S.%s"); }
// The date follows the rounded time: 86399.9996 shows as 1970-01-02.
char *strdate(double t) { return render_utc(t, "%Y-%m-%d"); }
// For years 1 to 9999 read_time accepts this form back, checking the day in parentheses against
// the date.
char *strydtime(double t) { return render_utc(t, "%Y-%m-%d (%j) %H:%M:%S.%s"); }

}  // extern "C"
