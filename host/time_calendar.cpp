// Calendar arithmetic on the proleptic Gregorian calendar (no dependence on
// the C library's time calls) and the calendar calls of the host API:
// epoch, yearday, h2e, mday2doy and std_now.
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "p_host.h"
#include "p_time.h"

namespace lg_host {

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool is_leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap_year(y) ? 29 : days[m - 1];
}

int days_in_year(int64_t y) { return is_leap_year(y) ? 366 : 365; }

// Counting in 400-year eras of 146097 days keeps every step exact and
// makes negative years work without special cases.
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    int64_t era = floor_div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t rounded_milliseconds(double t) {
    // The product with 1000 is exact in a long double (53 bits times the 7
    // of 1000 fit in 64): the one rounding is nearbyintl's.
    return static_cast<int64_t>(std::nearbyintl(static_cast<long double>(t) * 1000.0L));
}

int weekday_of_days(int64_t days) { return static_cast<int>(days + 4 - floor_div(days + 4, 7) * 7); }

void civil_from_days(int64_t days, int64_t *y, int *m, int *d) {
    int64_t z = days + 719468;
    int64_t era = floor_div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace lg_host

using namespace lg_host;

namespace {

// Beyond these magnitudes the day count would leave exact 64-bit
// arithmetic; such inputs are refused rather than wrapped.
constexpr long kYearLimit = 1000000000L;
constexpr double kFieldLimit = 1e12;

}  // namespace

extern "C" {

double std_now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double epoch(long yd) {
    long year = yd / 1000, ddd = yd % 1000;
    if (yd < 0 || ddd < 1 || ddd > days_in_year(year)) {
        elog_log(0, "epoch: %ld is not a yyyyddd day", yd);
        return HUGE_VAL;
    }
    return (static_cast<double>(days_from_civil(year, 1, 1)) + static_cast<double>(ddd - 1)) * 86400.0;
}

long yearday(double t) {
    if (!std::isfinite(t) || std::fabs(t) >= kRenderLimit) {
        elog_log(0, "yearday: no year-day for the time %g", t);
        return -1;
    }
    int64_t days = static_cast<int64_t>(std::floor(t / 86400.0));
    // t / 86400 may round up onto the next day for t a hair below midnight.
    if (static_cast<double>(days) * 86400.0 > t) days--;
    int64_t y;
    int m, d;
    civil_from_days(days, &y, &m, &d);
    if (y < 0) {
        elog_log(0, "yearday: no year-day for the time %g", t);
        return -1;
    }
    return static_cast<long>(y * 1000 + (days - days_from_civil(y, 1, 1) + 1));
}

double h2e(long year, long doy, long hour, long minute, double second) {
    if (year > kYearLimit || year < -kYearLimit || std::fabs(static_cast<double>(doy)) > kFieldLimit ||
        std::fabs(static_cast<double>(hour)) > kFieldLimit ||
        std::fabs(static_cast<double>(minute)) > kFieldLimit || !std::isfinite(second)) {
        elog_log(0, "h2e: time out of range (year %ld, day %ld, %ld:%ld:%g)", year, doy, hour, minute,
                 second);
        return HUGE_VAL;
    }
    // Fields outside their usual ranges carry over as in date arithmetic:
    // day 0 is the last day of the year before, hour 25 is 1:00 next day.
    double days = static_cast<double>(days_from_civil(year, 1, 1)) + static_cast<double>(doy - 1);
    return days * 86400.0 + static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0 + second;
}

long mday2doy(long year, long month, long day) {
    if (year > kYearLimit || year < -kYearLimit || month > kYearLimit || month < -kYearLimit ||
        std::fabs(static_cast<double>(day)) > kFieldLimit) {
        elog_log(0, "mday2doy: date %ld-%ld-%ld out of range", year, month, day);
        return LONG_MIN;
    }
    // Month 13 is January of the next year and month 0 December of the
    // year before, counted from January 1 of `year`, so that h2e of the
    // result lands on the date the carried-over fields name.
    int64_t y = year + floor_div(month - 1, 12);
    int m = static_cast<int>(month - 1 - floor_div(month - 1, 12) * 12) + 1;
    return static_cast<long>(days_from_civil(y, m, 1) - days_from_civil(year, 1, 1) + day);
}

}  // extern "C"
