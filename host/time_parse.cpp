// Reading times from text: epoch seconds, calendar dates with month-day or
// year-day, optional times of day, and UTC offsets or zone names.  The
// accepted forms are listed in docs/time.md; anything else is refused.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "p_host.h"
#include "p_time.h"

namespace lg_host {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether a time, rounded to the millisecond as the renderings round it,
// lies in the years 1 to 9999.
bool in_range(double t) {
    if (!std::isfinite(t)) return false;
    double ms = std::floor(t * 1000.0 + 0.5);
    return ms >= kFirstTime * 1000.0 && ms < kEndTime * 1000.0;
}

struct Scan {
    const char *p, *end;

    char peek() const { return p < end ? *p : '\0'; }
    bool at_end() const { return p == end; }
    void blanks() {
        while (p < end && is_blank(*p)) p++;
    }
    // A run of digits: its length, and its value when it has at most 18.
    size_t digits(int64_t &v) {
        const char *s = p;
        v = 0;
        while (p < end && is_digit(*p)) {
            if (p - s < 18) v = v * 10 + (*p - '0');
            p++;
        }
        return static_cast<size_t>(p - s);
    }
};

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
bool plain_number(const char *b, const char *e) {
    const char *p = b;
    if (p < e && (*p == '+' || *p == '-')) p++;
    const char *m = p;
    while (p < e && is_digit(*p)) p++;
    bool whole = p > m;
    bool fraction = false;
    if (p < e && *p == '.') {
        p++;
        const char *f = p;
        while (p < e && is_digit(*p)) p++;
        fraction = p > f;
    }
    if (!whole && !fraction) return false;
    if (p < e && (*p == 'e' || *p == 'E')) {
        p++;
        if (p < e && (*p == '+' || *p == '-')) p++;
        const char *x = p;
        while (p < e && is_digit(*p)) p++;
        if (p == x) return false;
    }
    return p == e;
}

bool read_epoch_seconds(const char *b, const char *e, double *t) {
    if (*b == '+') b++;
    double v;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e || !in_range(v)) return false;
    *t = v;
    return true;
}

// A time of day after the date.  compact allows hhmm and hhmmss (after
// "T" only).  Fills seconds of the day and the fraction of a second.
bool read_clock(Scan &s, bool compact, int64_t &secs, double &frac) {
    const char *start = s.p;
    int64_t v;
    size_t n = s.digits(v);
    int64_t hour, minute, second = 0;
    const char *fraction = nullptr;
    if (compact && (n == 4 || n == 6) && s.peek() != ':') {
        hour = (start[0] - '0') * 10 + (start[1] - '0');
        minute = (start[2] - '0') * 10 + (start[3] - '0');
        if (n == 6) {
            second = (start[4] - '0') * 10 + (start[5] - '0');
            if (s.peek() == '.') fraction = s.p;
        }
    } else if ((n == 1 || n == 2) && s.peek() == ':') {
        hour = v;
        s.p++;
        if (s.digits(minute) != 2) return false;
        if (s.peek() == ':') {
            s.p++;
            if (s.digits(second) != 2) return false;
            if (s.peek() == '.') fraction = s.p;
        }
    } else {
        return false;
    }
    if (fraction) {
        s.p++;
        int64_t ignored;
        if (s.digits(ignored) == 0) return false;
        auto r = std::from_chars(fraction, s.p, frac);
        if (r.ec != std::errc() || r.ptr != s.p) return false;
    }
    // Second 60 is a leap second; times here have none, so it is the
    // first second of the next minute.
    if (hour > 23 || minute > 59 || second > 60) return false;
    secs = hour * 3600 + minute * 60 + second;
    return true;
}

// The date: fills the day number (days since 1970-01-01) and day of the
// year, and says whether a "T" and a time must follow (yyyymmdd).
bool read_date(Scan &s, int64_t &days, int &doy, bool &needs_time) {
    int64_t v1, v2, v3;
    int64_t year;
    int month = 0, day = 0;
    doy = 0;
    needs_time = false;
    size_t n1 = s.digits(v1);
    char c = s.peek();
    if (n1 == 7) {
        year = v1 / 1000;
        doy = static_cast<int>(v1 % 1000);
    } else if (n1 == 8 && (c == 'T' || c == 't')) {
        year = v1 / 10000;
        month = static_cast<int>(v1 / 100 % 100);
        day = static_cast<int>(v1 % 100);
        needs_time = true;
    } else if (n1 == 4 && (c == '-' || c == '/')) {
        year = v1;
        s.p++;
        size_t n2 = s.digits(v2);
        if (n2 == 3 && s.peek() != c) {
            doy = static_cast<int>(v2);
        } else if ((n2 == 1 || n2 == 2) && s.peek() == c) {
            s.p++;
            size_t n3 = s.digits(v3);
            if (n3 < 1 || n3 > 2) return false;
            month = static_cast<int>(v2);
            day = static_cast<int>(v3);
        } else {
            return false;
        }
    } else if ((n1 == 1 || n1 == 2) && c == '/') {
        // month/day/year
        s.p++;
        size_t n2 = s.digits(v2);
        if (n2 < 1 || n2 > 2 || s.peek() != '/') return false;
        s.p++;
        if (s.digits(v3) != 4) return false;
        month = static_cast<int>(v1);
        day = static_cast<int>(v2);
        year = v3;
    } else {
        return false;
    }
    if (year < 1 || year > 9999) return false;
    if (doy) {
        if (doy > days_in_year(year)) return false;
    } else {
        if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
        doy = static_cast<int>(days_from_civil(year, month, day) - days_from_civil(year, 1, 1) + 1);
    }
    days = days_from_civil(year, 1, 1) + doy - 1;
    return true;
}

// "Z", "UTC", "GMT" (any case), an offset [+-]hh[:mm] or [+-]hhmm, or a zone name,
// running to the end of the text.  Turns local seconds into UTC seconds.
bool read_zone(Scan &s, int64_t &secs, std::string &why) {
    char c = s.peek();
    if (c == '+' || c == '-') {
        s.p++;
        int64_t v, m = 0;
        size_t n = s.digits(v);
        int64_t h;
        if (n == 2) {
            h = v;
            if (s.peek() == ':') {
                s.p++;
                if (s.digits(m) != 2) return false;
            }
        } else if (n == 4) {
            h = v / 100;
            m = v % 100;
        } else {
            return false;
        }
        if (!s.at_end() || h > 23 || m > 59) return false;
        secs -= (c == '-' ? -1 : 1) * (h * 3600 + m * 60);
        return true;
    }
    if (!is_alpha(c)) return false;
    std::string name(s.p, s.end);
    s.p = s.end;
    if (is_utc_name(name.c_str())) return true;
    std::shared_ptr<const Zone> zone = find_zone(name.c_str(), why);
    if (!zone) return false;
    secs = local_to_utc(*zone, secs);
    return true;
}

}  // namespace

bool read_time(const char *text, double *t, std::string &why) {
    why.clear();
    if (!text) return false;
    const char *b = text, *e = text + std::strlen(text);
    while (b < e && is_blank(*b)) b++;
    while (e > b && is_blank(e[-1])) e--;
    if (b == e) return false;

    // A plain number is seconds since 1970, except seven bare digits,
    // which are a yyyyddd day.
    bool seven_digits = e - b == 7;
    for (const char *p = b; seven_digits && p < e; p++) seven_digits = is_digit(*p);
    if (!seven_digits && plain_number(b, e)) return read_epoch_seconds(b, e, t);

    Scan s{b, e};
    int64_t days;
    int doy;
    bool needs_time;
    if (!read_date(s, days, doy, needs_time)) return false;

    // The day of the year in parentheses, as strydtime writes it.
    const char *save = s.p;
    s.blanks();
    if (s.peek() == '(') {
        s.p++;
        int64_t v;
        size_t n = s.digits(v);
        if (n < 1 || n > 3 || v != doy || s.peek() != ')') return false;
        s.p++;
    } else {
        s.p = save;
    }

    int64_t secs = 0;
    double frac = 0.0;
    bool have_time = false;
    if (s.peek() == 'T' || s.peek() == 't') {
        s.p++;
        if (!read_clock(s, true, secs, frac)) return false;
        have_time = true;
    } else if (needs_time) {
        return false;
    } else {
        save = s.p;
        s.blanks();
        if (s.p > save && is_digit(s.peek())) {
            if (!read_clock(s, false, secs, frac)) return false;
            have_time = true;
        } else {
            s.p = save;
        }
    }

    int64_t local = days * 86400 + secs;
    if (!s.at_end()) {
        // A zone follows a time directly ("12:00Z", "12:00+02:00") or
        // after blanks.
        save = s.p;
        s.blanks();
        if (!have_time && s.p == save) return false;
        if (!read_zone(s, local, why)) return false;
    }
    if (!s.at_end()) return false;
    double v = static_cast<double>(local) + frac;
    if (!in_range(v)) return false;
    *t = v;
    return true;
}

}  // namespace lg_host

using namespace lg_host;

extern "C" {

double str2epoch(const char *s) {
    double t;
    std::string why;
    if (read_time(s, &t, why)) return t;
    if (!why.empty()) elog_log(0, "str2epoch: %s", why.c_str());
    elog_log(0, "str2epoch: can't read '%s' as a time", quoted_text(s).c_str());
    return HUGE_VAL;
}

int zstr2epoch(const char *s, double *t) {
    double v;
    std::string why;
    if (read_time(s, &v, why)) {
        if (t) *t = v;
        return 0;
    }
    if (!why.empty()) elog_log(0, "zstr2epoch: %s", why.c_str());
    elog_log(0, "zstr2epoch: can't read '%s' as a time", quoted_text(s).c_str());
    if (t) *t = HUGE_VAL;
    return -1;
}

// A question, not a request: nothing is registered when s is no time.
int is_epoch_string(const char *s, double *t) {
    double v;
    std::string why;
    if (!read_time(s, &v, why)) return 0;
    if (t) *t = v;
    return 1;
}

}  // extern "C"
