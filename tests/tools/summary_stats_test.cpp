// The statistics and number texts of lgdb summary on their own: means and
// deviations of awkward values, percentiles at and between ranks, and the
// rounding that keeps 4.8999999999999995 from being printed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "summary_stats.h"

namespace {

using lgdb::Decimals;

// The deviation divides by n - 1. For 4, 1, 2 the mean is 7/3, the squared distances 25/9, 16/9
// and 1/9 add up to 14/3, and half of that is 7/3, whose root is expected.
TEST(SummaryStats, MeanDeviationAndExtremes) {
    std::vector<double> values{4, 1, 2};
    const lgdb::Statistics s = lgdb::statistics_of(values, {});
    EXPECT_EQ(s.values, 3);
    EXPECT_DOUBLE_EQ(*s.mean, 7.0 / 3);
    EXPECT_DOUBLE_EQ(*s.sd, std::sqrt(7.0 / 3));
    EXPECT_EQ(*s.min, 1);
    EXPECT_EQ(*s.max, 4);

    // Epoch times a millisecond apart: summing squares from zero would
    // lose the spread entirely.
    std::vector<double> times{1704070209.001, 1704070209.002, 1704070209.003};
    const lgdb::Statistics t = lgdb::statistics_of(times, {});
    // Doubles near 1.7e9 lie about 2.4e-7 apart, so the three inputs are not exact milliseconds
    // themselves and the results can only be compared within a tolerance.
    EXPECT_NEAR(*t.sd, 0.001, 1e-7);
    EXPECT_NEAR(*t.mean, 1704070209.002, 1e-6);

    std::vector<double> one{5};
    const lgdb::Statistics o = lgdb::statistics_of(one, {50});
    EXPECT_EQ(*o.mean, 5);
    // One value leaves n - 1 at zero, so there is no deviation to give, while every percentile is
    // the value itself.
    EXPECT_FALSE(o.sd.has_value());
    EXPECT_EQ(*o.percentiles[0], 5);

    std::vector<double> none;
    const lgdb::Statistics n = lgdb::statistics_of(none, {50});
    EXPECT_EQ(n.values, 0);
    // The optionals are tested for presence, not value, so a mean of 0 would count as given. The
    // percentile asked for still has its entry, an empty one.
    EXPECT_FALSE(n.mean || n.sd || n.min || n.max || n.percentiles[0]);
}

// A percentile p lies at rank p/100 * (n - 1) of the sorted values, counted from 0, with a
// straight line between neighbours. For 1, 2, 4 and p = 90 the rank is 1.8, giving 2 + 0.8 * (4 -
// 2) = 3.6. The row 4, 3, 2, 1 shows that the input need not be sorted.
TEST(SummaryStats, PercentilesBetweenTheNearestRanks) {
    const struct {
        std::vector<double> values;
        double p, expected;
    } cases[] = {
        {{1, 2, 3, 4}, 0, 1},    {{1, 2, 3, 4}, 100, 4},   {{1, 2, 3, 4}, 50, 2.5},
        {{4, 3, 2, 1}, 25, 1.75}, {{1, 2, 4}, 90, 3.6},     {{10, 20}, 10, 11},
        {{7, 7, 7}, 50, 7},      {{-5, 5}, 50, 0},
    };
    for (const auto &c : cases) {
        std::vector<double> v = c.values;
        const lgdb::Statistics s = lgdb::statistics_of(v, {c.p});
        EXPECT_NEAR(*s.percentiles[0], c.expected, 1e-12) << c.p;
    }
}

// With fixed at -1 a text keeps six significant digits without trailing zeros or an exponent, but
// never drops digits of the whole part: 1234567.891 gives 1234568. With fixed decimals the zeros
// stay, and a value that rounds to zero loses its minus sign.
TEST(SummaryStats, NumberTexts) {
    const double mean = (4.7 + 5.1) / 2;  // 4.8999999999999995
    const struct {
        double value;
        int fixed;
        const char *text;
    } cases[] = {
        {mean, -1, "4.9"},
        {mean, 2, "4.90"},
        {mean, 0, "5"},
        {0.1 + 0.2, -1, "0.3"},
        {1234567.891, -1, "1234568"},
        {123456.7891, -1, "123457"},
        {70209.61993, -1, "70209.6"},
        {0.000123456789, -1, "0.000123457"},
        {12.0, -1, "12"},
        {0, -1, "0"},
        {-0.0000001, 3, "0.000"},
        {-2.5, -1, "-2.5"},
        {1e-30, -1, "0"},
        {std::numeric_limits<double>::quiet_NaN(), -1, "nan"},
    };
    for (const auto &c : cases) EXPECT_EQ(lgdb::number_text(c.value, Decimals{c.fixed}), c.text) << c.value;
}

TEST(SummaryStats, DecimalsOfAPrintFormat) {
    const struct {
        const char *format;
        int decimals;  // -1: none
    } cases[] = {
        {"%7.2f", 2}, {"%9.4f", 4}, {"%.3f", 3}, {"%-10.1f", 1}, {"%17.5f", 5},
        {"%8ld", -1}, {"%12.4e", -1}, {"%s", -1}, {"", -1},       {"%7.f", 0},
    };
    for (const auto &c : cases) {
        const auto d = lgdb::format_decimals(c.format);
        // The result is an optional, and -1 stands for an empty one here, which keeps it apart
        // from the 0 decimals that "%7.f" really asks for.
        EXPECT_EQ(d ? *d : -1, c.decimals) << c.format;
    }
}

}  // namespace
