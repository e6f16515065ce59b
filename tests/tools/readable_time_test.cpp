// show's readable times against strtime, whose text they must be: the
// millisecond rounding at its edges (ties, the last instant of a minute,
// day and year), times before 1970 and before year 1, the null time, and
// those strtime shows as a number; then a sweep of times of many days, on
// several threads, each with its own kept date; and stored texts read
// without strtod, against strtime of strtod's double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "lg/host.h"
#include "readable_time.h"

namespace {

std::string reference(double t) {
    char *s = strtime(t);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

std::string readable(double t) {
    std::string out = "x";
    lgdb::append_readable_time(t, out);
    return out.substr(1);
}

TEST(ReadableTime, IsStrtimesText) {
    const double cases[] = {0,
                            0.5,
                            -0.0,
                            -0.0005,
                            -0.0004999,
                            0.0005,
                            0.0015,
                            1700000000.0015,
                            59.9995,
                            59.99949999,
                            86399.9996,
                            86399.9994,
                            -86400.0005,
                            -1,
                            -86400,
                            1704070209.62,
                            1704067199.9995,
                            951782400.0,            // 2000-02-29
                            4102444799.9999,        // the last instant of 2099
                            -9999999999.999,        // the null time of the schemas
                            -62135596800.0,         // year 1
                            -62135596800.0005,      // just before it
                            -62198755200.0,         // year -1
                            99999999999999.0,
                            99999999999999.9,
                            -99999999999999.9,
                            1e14,
                            9.99e14,
                            1e15,
                            -1e15,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double t : cases) EXPECT_EQ(readable(t), reference(t)) << std::to_string(t);
}

TEST(ReadableTime, ASweepOnSeveralThreadsIsStrtimesText) {
    std::vector<std::thread> threads;
    std::vector<long> wrong(4, 0);
    for (int k = 0; k < 4; k++) {
        threads.emplace_back([k, &wrong] {
            // Steps that are not whole milliseconds, across days and years.
            double t = -3e9 + k * 12345.678;
            for (int i = 0; i < 20000; i++, t += 400000.0 + 0.0007 * i)
                if (readable(t) != reference(t)) wrong[static_cast<size_t>(k)]++;
        });
    }
    for (auto &t : threads) t.join();
    for (int k = 0; k < 4; k++) EXPECT_EQ(wrong[static_cast<size_t>(k)], 0) << "thread " << k;
}

// A stored time's text: read without strtod when it is a plain decimal,
// and then the same text as strtime gives for strtod's double; any other
// text is left to strtod (false, nothing appended).
TEST(ReadableTime, AStoredTextIsStrtimeOfStrtodsDouble) {
    const struct {
        const char *text;
        bool plain;
    } cases[] = {
        {"1704070326.86861", true},  {"0.00000", true},        {"-0.00040", true},       {"0.00049", true},
        {"0.00051", true},           {"59.99951", true},       {"59.99949", true},       {"-9999999999.99900", true},
        {"9999999999.99999", true},  {"86399.99960", true},    {"-86400.00060", true},   {"12", true},
        {"12.5", true},              {"-0", true},             {"0000000012.5", true},   {"1.", true},
        // Exactly halfway: the double's side of the half decides.
        {"1700000000.00150", false}, {"0.00050", false},       {"-0.00050", false},      {"59.99950", false},
        {"1700000000.0015", false},  {"1.000500", false},
        {"1704070326.868615", false},  // six decimals
        {"17040703260.5", false},      // eleven digits
        {".5", false},               {"+5.5", false},          {"1e3", false},           {"-", false},
        {"", false},                 {"1.5x", false},          {"nan", false},           {"0x10", false},
    };
    for (const auto &c : cases) {
        const std::string text = c.text;
        std::string out = "x";
        EXPECT_EQ(lgdb::append_readable_time_text(text.data(), text.size(), out), c.plain) << text;
        if (!c.plain) {
            EXPECT_EQ(out, "x") << text;
            continue;
        }
        EXPECT_EQ(out.substr(1), reference(std::strtod(text.c_str(), nullptr))) << text;
    }
}

TEST(ReadableTime, ASweepOfStoredTextsIsStrtimeOfStrtodsDouble) {
    long wrong = 0, plain = 0;
    // Texts of the schema's %17.5f over eighty years, every fraction ending
    // in each pair of digits below the millisecond.
    for (long i = 0; i < 200000; i++) {
        char text[40];
        const long seconds = -1262304000L + i * 25229L;
        std::snprintf(text, sizeof text, "%ld.%05ld", seconds, (i * 7919L) % 100000L);
        const double t = std::strtod(text, nullptr);
        std::string out;
        if (!lgdb::append_readable_time_text(text, std::strlen(text), out)) continue;
        plain++;
        if (out != reference(t)) wrong++;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(plain, 190000);
}

}  // namespace
