// The time rows of the function table: the present time, times from
// dates and year-days, and times rendered as text.  Times that arrive as
// text (epoch2str's first argument) are read back with str2epoch.
#include <climits>
#include <cmath>

#include "expr/p_funct.h"
#include "p_host.h"

namespace lg_funct {

namespace {

// A date field truncated toward zero, or false when it is no whole number
// a long can hold (a NaN, an infinity, or beyond any calendar).
bool date_field(double v, long *out) {
    if (!(std::fabs(v) < 1e15)) return false;
    *out = static_cast<long>(v);
    return true;
}

}  // namespace

double std_now() { return ::std_now(); }

double epoch(long yearday) { return ::epoch(yearday); }

double date2e(double year, double month, double day, double seconds) {
    long y = 0, m = 0, d = 0;
    if (!date_field(year, &y) || !date_field(month, &m) || !date_field(day, &d)) {
        elog_log(0, "date2e: no date %g-%g-%g\n", year, month, day);
        Db_ex_err++;
        return HUGE_VAL;
    }
    long doy = mday2doy(y, m, d);
    if (doy == LONG_MIN) {  // out of the calendar; mday2doy said why
        Db_ex_err++;
        return HUGE_VAL;
    }
    return h2e(y, doy, 0, 0, 0.0) + seconds;
}

long lyearday(double t) { return yearday(t); }

char *strdate(double t) { return ::strdate(t); }
char *strtime(double t) { return ::strtime(t); }
char *strydtime(double t) { return ::strydtime(t); }
char *strtdelta(double t) { return ::strtdelta(t); }

char *exepoch2str(const char *time, const char *format) { return epoch2str(::str2epoch(time), format); }

// An unknown zone gives no text from the host (which registered why): the
// evaluation fails rather than carry an absent text on.
char *exzepoch2str(const char *time, const char *format, const char *zone) {
    char *s = zepoch2str(::str2epoch(time), format, zone);
    if (s) return s;
    Db_ex_err++;
    return lg_strdup("", "zepoch2str");
}

double str2epoch(const char *text) { return ::str2epoch(text); }

}  // namespace lg_funct
