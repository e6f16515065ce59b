// Calendar arithmetic: the day count against a day-by-day walk and against
// the C library, yyyyddd days (epoch, yearday), h2e and mday2doy with their
// carried-over fields and refused inputs, and std_now.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "lg/host.h"
#include "p_time.h"

namespace {

// Copies the register into a std::string so that the C text can be freed at once; a null result
// reads as empty. Reading does not empty the register, so tests clear it themselves between
// stages.
std::string registered() {
    char *s = elog_string(0);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// Clearing before and after each test keeps messages from crossing between tests, which the exact
// comparisons with registered() depend on.
class TimeCalendar : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override { elog_clear_register(0); }
};

// Walks every day from year 1 to 9999 and checks the day count both ways
// and the weekday against plain counting.
TEST_F(TimeCalendar, DayCountMatchesAWalkThroughTheCalendar) {
    // Day 0 is 1970-01-01, so earlier dates have negative counts.
    int64_t day = lg_host::days_from_civil(1, 1, 1);
    EXPECT_EQ(day, -719162);
    int weekday = 1;  // 0001-01-01 was a Monday
    for (int64_t y = 1; y <= 9999; y++) {
        for (int m = 1; m <= 12; m++) {
            int n = lg_host::days_in_month(y, m);
            // day and weekday run on across month and year ends while d restarts at 1, so a wrong
            // month length shows up on the next date. Weekdays count from 0 for Sunday to 6.
            for (int d = 1; d <= n; d++, day++, weekday = (weekday + 1) % 7) {
                // ASSERT rather than EXPECT: after one slip nearly every later day would fail too,
                // and the walk covers over three million days.
                ASSERT_EQ(lg_host::days_from_civil(y, m, d), day) << y << "-" << m << "-" << d;
                int64_t yy;
                int mm, dd;
                lg_host::civil_from_days(day, &yy, &mm, &dd);
                ASSERT_TRUE(yy == y && mm == m && dd == d) << day;
                ASSERT_EQ(lg_host::weekday_of_days(day), weekday) << day;
            }
        }
    }
    EXPECT_EQ(lg_host::days_from_civil(1970, 1, 1), 0);
}

TEST_F(TimeCalendar, AgreesWithTheCLibrary) {
    for (int64_t y = 1850; y <= 2150; y += 7) {
        for (int m = 1; m <= 12; m++) {
            for (int d : {1, 15, 28}) {
                struct tm tm = {};
                tm.tm_year = static_cast<int>(y - 1900);
                tm.tm_mon = m - 1;
                tm.tm_mday = d;
                tm.tm_hour = 6;
                // timegm also fills in tm_yday, so it has to run before the day-of-year
                // comparison. tm_yday counts from 0 and mday2doy from 1, hence the + 1 there.
                double expected = static_cast<double>(timegm(&tm));
                long doy = mday2doy(y, m, d);
                EXPECT_EQ(doy, tm.tm_yday + 1);
                EXPECT_DOUBLE_EQ(h2e(y, doy, 6, 0, 0), expected) << y << "-" << m << "-" << d;
            }
        }
    }
}

TEST_F(TimeCalendar, LeapYears) {
    // Century years are leap only when divisible by 400, and the same rule runs back through year
    // 0 and negative years: 0 is leap, -100 is not.
    const struct {
        long year;
        bool leap;
    } cases[] = {{2000, true}, {1900, false}, {2100, false}, {2004, true}, {2001, false}, {1600, true}, {0, true},
                 {-4, true}, {-100, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(lg_host::is_leap_year(c.year), c.leap) << c.year;
        EXPECT_EQ(mday2doy(c.year, 12, 31), c.leap ? 366 : 365) << c.year;
        // March 1 follows 31 + 29 days in a leap year, so it is day 61, otherwise day 60.
        EXPECT_EQ(mday2doy(c.year, 3, 1), c.leap ? 61 : 60) << c.year;
    }
}

// Fields beyond their ranges carry over as in date arithmetic.
TEST_F(TimeCalendar, CarriedOverFields) {
    const double jan1_2001 = 978307200.0;
    EXPECT_DOUBLE_EQ(h2e(2001, 1, 12, 0, 0.5), jan1_2001 + 43200.5);
    EXPECT_DOUBLE_EQ(h2e(2001, 0, 0, 0, 0), jan1_2001 - 86400);    // 2000-12-31
    EXPECT_DOUBLE_EQ(h2e(2001, 366, 0, 0, 0), jan1_2001 + 365 * 86400.0);  // 2002-01-01
    EXPECT_DOUBLE_EQ(h2e(2001, 1, 25, 0, 0), jan1_2001 + 25 * 3600);
    EXPECT_DOUBLE_EQ(h2e(2001, 1, 0, -1, 0), jan1_2001 - 60);
    EXPECT_DOUBLE_EQ(h2e(2001, 1, 0, 0, 86400 * 40.0), h2e(2001, 41, 0, 0, 0));
    EXPECT_DOUBLE_EQ(h2e(1970, 1, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(h2e(1, 1, 0, 0, 0), -62135596800.0);

    // The result counts from January 1 of the year passed in, even when the date lies in another
    // year: 365 days of 2001 plus 1 gives 366.
    EXPECT_EQ(mday2doy(2001, 13, 1), 366);  // January 2002
    // December 1, 2000 is 31 days before day 1, so the result is 1 - 31 = -30. Zero and negative
    // results are therefore ordinary values.
    EXPECT_EQ(mday2doy(2001, 0, 1), -30);   // December 2000
    EXPECT_EQ(mday2doy(2001, 1, 0), 0);     // 2000-12-31
    EXPECT_EQ(mday2doy(2001, 2, 30), 61);   // 2001-03-02
    // Month 0 is December 2000, so month -11 is January 2000. That leap year has 366 days: 1 - 366
    // = -365.
    EXPECT_EQ(mday2doy(2001, -11, 1), -365);
    // Month 25 is January 2003: 365 + 365 + 1 = 731.
    EXPECT_EQ(mday2doy(2001, 25, 1), 731);
    EXPECT_EQ(registered(), "");
}

TEST_F(TimeCalendar, RefusedInputs) {
    EXPECT_TRUE(std::isinf(h2e(LONG_MAX, 1, 0, 0, 0)));
    EXPECT_TRUE(std::isinf(h2e(2001, LONG_MIN, 0, 0, 0)));
    EXPECT_TRUE(std::isinf(h2e(2001, 1, LONG_MAX, 0, 0)));
    EXPECT_TRUE(std::isinf(h2e(2001, 1, 0, 0, NAN)));
    EXPECT_NE(registered().find("h2e: time out of range"), std::string::npos);
    elog_clear_register(0);
    // The failure value is LONG_MIN because 0, -30 and the like are valid days of the year. h2e
    // refuses LONG_MIN as a day, so a failed result can be passed on to it unchecked.
    EXPECT_EQ(mday2doy(LONG_MAX, 1, 1), LONG_MIN);
    EXPECT_EQ(mday2doy(2001, LONG_MIN, 1), LONG_MIN);
    EXPECT_EQ(mday2doy(2001, 1, LONG_MAX), LONG_MIN);
    EXPECT_NE(registered().find("mday2doy: date"), std::string::npos);
    elog_clear_register(0);
    // Through h2e, a refused month or day stays refused.
    EXPECT_TRUE(std::isinf(h2e(2001, mday2doy(2001, LONG_MIN, 1), 0, 0, 0)));
}

TEST_F(TimeCalendar, YearDays) {
    // The code is year * 1000 + day of year, so 1001 is the first day of year 1 and 9999365 the
    // last day of 9999.
    const struct {
        long yd;
        double start;
    } cases[] = {
        {1970001, 0.0},          {2001001, 978307200.0},    {2000060, 951782400.0},
        {2000366, 978220800.0},  {1969365, -86400.0},       {1900001, -2208988800.0},
        {2100365, 4133894400.0}, {1001, -62135596800.0},    {9999365, 253402214400.0},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(epoch(c.yd), c.start) << c.yd;
        EXPECT_EQ(yearday(c.start), c.yd) << c.yd;
        EXPECT_EQ(yearday(c.start + 86399.999), c.yd) << c.yd;
        // The largest double below midnight must already belong to the day before. Just under 0.0
        // this requires rounding down; cutting towards zero would give 1970001 instead of 1969365.
        EXPECT_EQ(yearday(std::nextafter(c.start, -HUGE_VAL)), yearday(c.start - 1)) << c.yd;
    }
    EXPECT_EQ(yearday(-0.5), 1969365);
    EXPECT_EQ(yearday(86399.9999), 1970001);
    EXPECT_EQ(registered(), "");

    // Every day of two centuries goes there and back.
    for (double t = -2208988800.0; t < 4133980800.0; t += 86400) {
        long yd = yearday(t);
        ASSERT_DOUBLE_EQ(epoch(yd), t) << yd;
    }
}

TEST_F(TimeCalendar, CodesThatNameNoDay) {
    for (long yd : {2001000L, 2001366L, 2000367L, -1L, -2001001L, 2001999L}) {
        // Cleared on each pass because the whole register is compared with a single message below.
        elog_clear_register(0);
        double t = epoch(yd);
        EXPECT_TRUE(std::isinf(t) && t > 0) << yd;
        EXPECT_EQ(registered(), "epoch: " + std::to_string(yd) + " is not a yyyyddd day\n");
    }
    // The last value is one second before 0000-01-01, and so falls in a negative year, which has
    // no code. The failure result -1 is itself a code that epoch refuses.
    for (double t : {HUGE_VAL, -HUGE_VAL, double(NAN), 1e16, -62167219200.0 - 1}) {
        elog_clear_register(0);
        EXPECT_EQ(yearday(t), -1) << t;
        EXPECT_NE(registered().find("yearday: no year-day"), std::string::npos) << t;
    }
}

TEST_F(TimeCalendar, Now) {
    double before = static_cast<double>(time(nullptr));
    double now = std_now();
    double after = static_cast<double>(time(nullptr));
    EXPECT_GE(now, before);
    // time() drops the fraction of the second, so std_now may exceed it by just under one: 100.7
    // against 100 still passes.
    EXPECT_LT(now, after + 1);
}

}  // namespace
