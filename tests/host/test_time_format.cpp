// Rendering times: the fixed renderings, every format code, rounding to the
// millisecond across minute, day and year ends, times outside the
// calendar, time zones and bad zone names, durations, and the round trip
// of every rendering through str2epoch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/host.h"

namespace {

// Takes ownership of a new text; "<null>" for a null result.
std::string take(char *s) {
    std::string out = s ? s : "<null>";
    std::free(s);
    return out;
}

std::string registered() {
    char *s = elog_string(0);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

class TimeFormat : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override { elog_clear_register(0); }
};

struct Rendered {
    double t;
    const char *ydtime;  // strydtime; strtime and strdate are cut from it
};

TEST_F(TimeFormat, FixedRenderings) {
    const Rendered cases[] = {
        {0, "1970-01-01 (001) 00:00:00.000"},
        {978350400.5, "2001-01-01 (001) 12:00:00.500"},
        {-1, "1969-12-31 (365) 23:59:59.000"},
        {-9999999999.999, "1653-02-10 (041) 06:13:20.001"},
        {-2208988800, "1900-01-01 (001) 00:00:00.000"},
        {951782400, "2000-02-29 (060) 00:00:00.000"},
        {951868799.999, "2000-02-29 (060) 23:59:59.999"},
        {-62135596800, "0001-01-01 (001) 00:00:00.000"},
        {253402300799.999, "9999-12-31 (365) 23:59:59.999"},
        {-3155760000.0, "1869-12-31 (365) 00:00:00.000"},
        // Rounding to the millisecond carries into the minute, day and year.
        {59.9996, "1970-01-01 (001) 00:01:00.000"},
        {978307199.9996, "2001-01-01 (001) 00:00:00.000"},
        {4133980799.9996, "2101-01-01 (001) 00:00:00.000"},
        {4133980799.9994, "2100-12-31 (365) 23:59:59.999"},
        {-0.0004, "1970-01-01 (001) 00:00:00.000"},
        {-0.0006, "1969-12-31 (365) 23:59:59.999"},
    };
    for (const Rendered &c : cases) {
        std::string yd = c.ydtime;
        EXPECT_EQ(take(strydtime(c.t)), yd) << c.t;
        EXPECT_EQ(take(strtime(c.t)), yd.substr(0, 10) + yd.substr(16)) << c.t;
        EXPECT_EQ(take(strdate(c.t)), yd.substr(0, 10)) << c.t;
    }
}

// The millisecond a time shows as a number ("%.3f", rounded once from the
// exact value) as a count of milliseconds from 1970.
long long shown_milliseconds(double t) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", t);
    const bool negative = text[0] == '-';
    char *point = std::strchr(text, '.');
    const long long whole = std::llabs(std::strtoll(text, nullptr, 10));
    const long long ms = whole * 1000 + std::strtoll(point + 1, nullptr, 10);
    return negative ? -ms : ms;
}

// A time is rounded to the millisecond once, from its exact value, so the
// date shows the millisecond the number shows: 1700000000.0015 is a hair
// below .0015 as a double, and once showed .001 as a number and .002 as a
// date (its time times 1000 rounded up to .5 before being rounded again).
TEST_F(TimeFormat, OneRoundingForEveryRendering) {
    const Rendered cases[] = {
        {1700000000.0015, "2023-11-14 (318) 22:13:20.001"},
        {-0.0015, "1969-12-31 (365) 23:59:59.998"},
        {0.0625, "1970-01-01 (001) 00:00:00.062"},  // a tie, to even as printf
        {-0.0625, "1969-12-31 (365) 23:59:59.938"},
        {1700000000.0625, "2023-11-14 (318) 22:13:20.062"},
    };
    for (const Rendered &c : cases) EXPECT_EQ(take(strydtime(c.t)), c.ydtime) << c.t;
    EXPECT_EQ(take(strtdelta(1700000000.0015)), "19675 days 22:13:20.001");
    // Times of every magnitude, near the ties: the date's millisecond is
    // the number's.
    for (double base : {0.0, 1.0, 86399.0, 978350400.0, 1700000000.0, -1700000000.0, 253402300000.0}) {
        for (int k = 0; k < 4000; k++) {
            const double t = base + k * 0.0005 + (k % 3 - 1) * 1e-10;
            const long long ms = shown_milliseconds(t);
            const long long of_second = ((ms % 1000) + 1000) % 1000;
            char want[4];
            std::snprintf(want, sizeof want, "%03lld", of_second);
            const std::string rendered = take(strtime(t));
            ASSERT_EQ(rendered.substr(rendered.size() - 3), want) << std::to_string(t) << " " << rendered;
        }
    }
}

// Times no calendar shows come out as the number itself.
TEST_F(TimeFormat, TimesOutsideTheCalendar) {
    EXPECT_EQ(take(strtime(HUGE_VAL)), "inf");
    EXPECT_EQ(take(strtime(-HUGE_VAL)), "-inf");
    EXPECT_EQ(take(strtime(NAN)), "nan");
    EXPECT_EQ(take(epoch2str(1e20, "%Y-%m-%d")), "1e+20");
    // Years past 9999 and before year 1 still have a calendar rendering.
    EXPECT_EQ(take(strtime(253402300800.0)), "10000-01-01 00:00:00.000");
    EXPECT_EQ(take(strdate(-62135596800.0 - 86400)), "0000-12-31");
    EXPECT_EQ(take(strdate(-62167219200.0 - 86400)), "-0001-12-31");
}

struct Code {
    const char *fmt;
    const char *expected;
};

// 2001-02-03 04:05:06.789 UTC, a Saturday.
constexpr double kSample = 981173106.789;

TEST_F(TimeFormat, EveryCode) {
    const Code cases[] = {
        {"%Y", "2001"}, {"%C", "20"}, {"%y", "01"}, {"%m", "02"}, {"%d", "03"}, {"%e", " 3"},
        {"%j", "034"}, {"%H", "04"}, {"%k", " 4"}, {"%I", "04"}, {"%l", " 4"}, {"%M", "05"},
        {"%S", "06"}, {"%s", "789"}, {"%p", "AM"}, {"%P", "am"}, {"%a", "Sat"}, {"%A", "Saturday"},
        {"%b", "Feb"}, {"%h", "Feb"}, {"%B", "February"}, {"%u", "6"}, {"%w", "6"}, {"%U", "04"},
        {"%W", "05"}, {"%V", "05"}, {"%G", "2001"}, {"%g", "01"}, {"%Z", "UTC"}, {"%z", "+0000"},
        {"%n", "\n"}, {"%t", "\t"}, {"%%", "%"}, {"%D", "02/03/01"}, {"%x", "02/03/01"},
        {"%F", "2001-02-03"}, {"%T", "04:05:06"}, {"%X", "04:05:06"}, {"%R", "04:05"},
        {"%r", "04:05:06 AM"}, {"%c", "Sat Feb  3 04:05:06 2001"}, {"%EY", "2001"}, {"%Od", "03"},
        {"%q", "%q"}, {"50%", "50%"}, {"", ""}, {"plain", "plain"},
        {"%Y-%m-%dT%H:%M:%S.%sZ", "2001-02-03T04:05:06.789Z"},
    };
    for (const Code &c : cases) EXPECT_EQ(take(epoch2str(kSample, c.fmt)), c.expected) << c.fmt;
    EXPECT_EQ(take(epoch2str(kSample, nullptr)), "");
    EXPECT_EQ(take(epoch2str(kSample + 12 * 3600, "%I %l %p")), "04  4 PM");
    EXPECT_EQ(take(epoch2str(978307200.0, "%I %p")), "12 AM");
}

// ISO weeks at year ends, where the week belongs to the neighbouring year.
TEST_F(TimeFormat, WeekNumbersAtYearEnds) {
    const struct {
        double t;
        const char *expected;  // "%G-W%V-%u %U %W"
    } cases[] = {
        {1104537600.0, "2004-W53-6 00 00"},  // 2005-01-01, Saturday
        {1230508800.0, "2009-W01-1 52 52"},  // 2008-12-29, Monday
        {1262217600.0, "2009-W53-4 52 52"},  // 2009-12-31, Thursday
        {1293840000.0, "2010-W52-6 00 00"},  // 2011-01-01, Saturday
        {1325376000.0, "2011-W52-7 01 00"},  // 2012-01-01, Sunday
    };
    for (const auto &c : cases) EXPECT_EQ(take(epoch2str(c.t, "%G-W%V-%u %U %W")), c.expected) << c.t;
}

struct InZone {
    double t;
    const char *zone;
    const char *expected;  // "%Y-%m-%d %H:%M:%S %Z %z"
};

TEST_F(TimeFormat, TimeZones) {
    const InZone cases[] = {
        {978350400.0, "US/Pacific", "2001-01-01 04:00:00 PST -0800"},
        {993988800.0, "US/Pacific", "2001-07-01 05:00:00 PDT -0700"},
        {978350400.0, "Europe/Berlin", "2001-01-01 13:00:00 CET +0100"},
        {993988800.0, "Europe/Berlin", "2001-07-01 14:00:00 CEST +0200"},
        {978350400.0, "Asia/Kolkata", "2001-01-01 17:30:00 IST +0530"},
        {978350400.0, "Australia/Sydney", "2001-01-01 23:00:00 AEDT +1100"},
        {4118126400.0, "US/Pacific", "2100-07-01 05:00:00 PDT -0700"},
        // Before the zone's first transition: local mean time.
        {-3786825600.0, "America/Los_Angeles", "1849-12-31 16:07:02 LMT -0752"},
        {978350400.0, "", "2001-01-01 12:00:00 UTC +0000"},
        {978350400.0, "UTC", "2001-01-01 12:00:00 UTC +0000"},
        {978350400.0, "Z", "2001-01-01 12:00:00 UTC +0000"},
        {978350400.0, "GMT", "2001-01-01 12:00:00 GMT +0000"},
        {978350400.0, "Etc/GMT+5", "2001-01-01 07:00:00 -05 -0500"},
    };
    for (const InZone &c : cases) {
        EXPECT_EQ(take(zepoch2str(c.t, "%Y-%m-%d %H:%M:%S %Z %z", c.zone)), c.expected) << c.zone;
    }
    EXPECT_EQ(take(zepoch2str(978350400.0, "%H:%M", nullptr)), "12:00");
    EXPECT_EQ(registered(), "");
}

// Zone names come from outside: only zone-database names are looked up.
TEST_F(TimeFormat, BadAndUnknownZones) {
    const char *bad[] = {"../etc/passwd", "/etc/passwd", "US//Pacific", "US/", "US/./Pacific", "US/Pac ific",
                         "US/Pacific\n", "a;rm", "~root", "$HOME"};
    for (const char *zone : bad) {
        elog_clear_register(0);
        EXPECT_EQ(zepoch2str(0, "%Y", zone), nullptr) << zone;
        EXPECT_NE(registered().find("zepoch2str: '"), std::string::npos) << zone;
        EXPECT_NE(registered().find("' is not a time zone name"), std::string::npos) << zone;
    }
    std::string too_long(256, 'a');
    EXPECT_EQ(zepoch2str(0, "%Y", too_long.c_str()), nullptr);

    for (const char *zone : {"Foo/Bar", "US", "Europe"}) {
        elog_clear_register(0);
        EXPECT_EQ(zepoch2str(0, "%Y", zone), nullptr) << zone;
        EXPECT_NE(registered().find("zepoch2str: unknown time zone '" + std::string(zone) + "'"),
                  std::string::npos)
            << registered();
    }
}

TEST_F(TimeFormat, Durations) {
    const struct {
        double dt;
        const char *expected;
    } cases[] = {
        {0, "0.000 seconds"},
        {4.5, "4.500 seconds"},
        {5, "5.000 seconds"},
        {59.9996, "1:00.000 minutes"},
        {184.5, "3:04.500 minutes"},
        {7384.5, "2:03:04.500 hours"},
        {86399.9996, "1 day 0:00:00.000"},
        {93784.5, "1 day 2:03:04.500"},
        {2 * 86400 + 1, "2 days 0:00:01.000"},
        {-93784.5, "-1 day 2:03:04.500"},
        {-4.5, "-4.500 seconds"},
        {-0.0004, "0.000 seconds"},
        {HUGE_VAL, "inf seconds"},
        {1e20, "1e+20 seconds"},
    };
    for (const auto &c : cases) EXPECT_EQ(take(strtdelta(c.dt)), c.expected) << c.dt;
}

// Every rendering of a time reads back through str2epoch to the
// millisecond, and renders again to the same text.
TEST_F(TimeFormat, RenderingsReadBack) {
    const double times[] = {
        0, -0.001, 0.001, 978350400.5, -9999999999.999, 9999999999.999, 951782400, 951868799.999,
        1078036200.25, -11670955200.0, -2208988800.0, -2208988800.001, 4133980799.999, 4102444800.0,
        946684799.9996, 946684800.0004, -62135596800.0, 253402300799.999, -1e9 - 0.123, 1393844826.789,
        1483228799.5, -86400 * 365.0,
    };
    const char *formats[] = {
        "%Y-%m-%d %H:%M:%S.%s", "%Y-%m-%d (%j) %H:%M:%S.%s", "%Y-%m-%dT%H:%M:%S.%sZ", "%Y-%jT%H:%M:%S.%s",
        "%Y%m%dT%H%M%S.%s", "%m/%d/%Y %H:%M:%S.%s", "%Y/%m/%d %H:%M:%S.%s UTC", "%FT%T.%s+00:00",
    };
    using Render = char *(*)(double);
    const Render renderings[] = {strtime, strydtime};
    for (double t : times) {
        for (Render r : renderings) {
            std::string text = take(r(t));
            double back = str2epoch(text.c_str());
            EXPECT_NEAR(back, t, 0.0005 + 1e-6) << text;
            EXPECT_EQ(take(r(back)), text);
        }
        for (const char *fmt : formats) {
            std::string text = take(epoch2str(t, fmt));
            double back = str2epoch(text.c_str());
            EXPECT_NEAR(back, t, 0.0005 + 1e-6) << text;
            EXPECT_EQ(take(epoch2str(back, fmt)), text) << fmt;
        }
        // strdate reads back exactly at midnight.
        double midnight = std::floor(t / 86400) * 86400;
        EXPECT_DOUBLE_EQ(str2epoch(take(strdate(midnight)).c_str()), midnight) << t;
        // A zone rendering with its offset reads back too, from the time
        // the zone's offsets became whole minutes (%z shows no seconds) to
        // where the local date leaves the years 1 to 9999.
        if (t > -2208988800.0 && t < 253402300800.0 - 86400) {
            std::string text = take(zepoch2str(t, "%Y-%m-%d %H:%M:%S.%s %z", "Europe/Berlin"));
            EXPECT_NEAR(str2epoch(text.c_str()), t, 0.0005 + 1e-6) << text;
        }
    }
    EXPECT_EQ(registered(), "");
}

// A deterministic spread of times over the whole calendar, through strtime.
TEST_F(TimeFormat, RoundTripAcrossTheCalendar) {
    uint64_t x = 0x9e3779b97f4a7c15ULL;
    const double first = -62135596800.0, span = 253402300799.999 - first;
    for (int i = 0; i < 20000; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double t = first + span * (static_cast<double>(x >> 11) / 9007199254740992.0);
        t = std::floor(t * 1000) / 1000;
        std::string text = take(strtime(t));
        double back = str2epoch(text.c_str());
        ASSERT_NEAR(back, t, 0.0005 + 1e-5) << text;
        ASSERT_EQ(take(strtime(back)), text);
    }
}

}  // namespace
