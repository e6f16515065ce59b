// fix_strtod against the C library's strtod in the C locale, on texts of
// every shape a table field holds and at the edges of the double range:
// the same value, the same end and the same errno, whichever path reads it.
#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "lg/host.h"

namespace {

struct Reading {
    double value;
    long used;
    int error;
};

Reading ours(const char *s) {
    char *end = nullptr;
    errno = 0;
    const double v = fix_strtod(s, &end);
    return {v, static_cast<long>(end - s), errno};
}

Reading reference(const char *s) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char *end = nullptr;
    errno = 0;
    const double v = strtod_l(s, &end, c);
    return {v, static_cast<long>(end - s), errno};
}

void expect_same(const std::string &text) {
    const Reading a = ours(text.c_str()), b = reference(text.c_str());
    EXPECT_EQ(std::memcmp(&a.value, &b.value, sizeof a.value), 0) << text << ": " << a.value << " vs " << b.value;
    EXPECT_EQ(a.used, b.used) << text;
    EXPECT_EQ(a.error, b.error) << text;
}

TEST(FixStrtodAgreement, EdgeTextsReadAsStrtodReadsThem) {
    const char *const texts[] = {
        "0",         "-0",         "+0",          "0.000",        "-0.0",         "  -1.000 ",   "1704070326.86861",
        "326.39",    "-999.0000",  "+12.5",       ".5",           "-.5",          "5.",          "5.e3",
        "1e5",       "1E-5",       "1e+308",      "1.7976931348623157e308",       "1.8e308",     "-1e309",
        "2.2250738585072014e-308", "2.2250738585072011e-308",     "4.9e-324",     "1e-400",      "-1e-400",
        "0e999",     "0.0e-999",   "123456789012345678901234567890", "0.1000000000000000055511151231257827",
        "9007199254740993",        "1e",          "1e+",          "12abc",        "   42",       "3.14\t",
    };
    for (const char *t : texts) expect_same(t);
}

TEST(FixStrtodAgreement, RandomFieldTextsReadAsStrtodReadsThem) {
    // Fixed-width decimals as the tables print them, and shortest round-trip
    // texts of random doubles of every magnitude.
    std::mt19937_64 random(20261222);
    char buf[64];
    for (int i = 0; i < 20000; i++) {
        const int decimals = static_cast<int>(random() % 9);
        const double scale = std::pow(10.0, static_cast<int>(random() % 12) - 3);
        const double v = (static_cast<double>(random() % 2000001) - 1000000.0) * scale;
        std::snprintf(buf, sizeof buf, "%*.*f", 17, decimals, v);
        expect_same(buf);
        double d;
        const uint64_t bits = random();
        std::memcpy(&d, &bits, sizeof d);
        if (std::isnan(d) || std::isinf(d)) continue;
        std::snprintf(buf, sizeof buf, "%.17g", d);
        expect_same(buf);
    }
}

}  // namespace
