// Numbers and text: fix_strtod reads the same under every locale, takes
// Fortran "d" exponents and no hexadecimal; strdbl writes the shortest text
// that reads back exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "lg/host.h"
#include "temp_dir.h"

namespace {

struct Read {
    double value;
    long used;
};

// used counts from the start of the text, leading blanks included: "  -2.25xyz" gives 2 + 5 = 7.
// It is 0 when no number was found, which tells "abc" from a real zero.
Read read(const char *s) {
    char *end = nullptr;
    double v = fix_strtod(s, &end);
    return {v, static_cast<long>(end - s)};
}

}  // namespace

TEST(Numbers, FixStrtodReadsDecimalAndFortranForms) {
    struct Case {
        const char *s;
        double value;
        long used;
    } cases[] = {
        {"1.5", 1.5, 3},         {"  -2.25xyz", -2.25, 7}, {"+.5", 0.5, 3},     {"7.", 7.0, 2},
        {"1e3", 1e3, 3},         {"1.5d2", 150.0, 5},      {"1.5D-2", 0.015, 6}, {"-3d+1 ", -30.0, 5},
        {"1e", 1.0, 1},          {"1d", 1.0, 1},           {"2e+", 2.0, 1},      {"0x10", 0.0, 1},
        {"0X1p3", 0.0, 1},       {"", 0.0, 0},             {"abc", 0.0, 0},      {"-", 0.0, 0},
        {".", 0.0, 0},           {"  ", 0.0, 0},           {"-999.0000", -999.0, 9},
        {"1,5", 1.0, 1},  // a comma never counts as a decimal point
    };
    // An exponent without digits is not taken, so "1e" and "2e+" stop after the first digit.
    // "0x10" reads as the 0 before the x. Values are compared exactly, because reading must give
    // the nearest double.
    for (const Case &c : cases) {
        Read r = read(c.s);
        EXPECT_EQ(r.value, c.value) << '"' << c.s << '"';
        EXPECT_EQ(r.used, c.used) << '"' << c.s << '"';
    }
    // The end pointer may be null when the caller does not need it.
    EXPECT_EQ(fix_strtod("12.5", nullptr), 12.5);
    EXPECT_TRUE(std::isinf(fix_strtod("-inf", nullptr)));
    EXPECT_TRUE(std::isnan(fix_strtod("nan", nullptr)));
    // The long spelling is taken whole, not just its first three letters.
    EXPECT_EQ(read("infinity").used, 8);
}

TEST(Numbers, FixStrtodRoundsCorrectlyAndReportsRange) {
    // Long mantissas and exponents past double range behave as strtod does.
    std::string digits = "0." + std::string(300, '3');
    EXPECT_EQ(fix_strtod(digits.c_str(), nullptr), 1.0 / 3.0);
    EXPECT_EQ(fix_strtod("0.1", nullptr), 0.1);
    // Reset first because a successful call does not clear errno; the check after "2.5" relies on
    // it being 0 beforehand.
    errno = 0;
    EXPECT_TRUE(std::isinf(fix_strtod("1d999", nullptr)));
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_EQ(fix_strtod("2.5", nullptr), 2.5);
    EXPECT_EQ(errno, 0);
}

namespace {

// The locale stays switched even when its decimal mark is a point and the answer is false, so the
// caller has to restore the old one in every case. A name that is not installed gives null and
// changes nothing.
bool comma_locale(const char *name) {
    return setlocale(LC_NUMERIC, name) && std::strcmp(localeconv()->decimal_point, ".") != 0;
}

}  // namespace

// Uses an installed locale with a decimal comma, or else compiles one into
// a temporary directory from the system's locale sources (nothing is
// installed); skips when neither is possible.
TEST(Numbers, FixStrtodIgnoresTheLocale) {
    const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                           "ru_RU.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "pt_BR.UTF-8", "de_DE"};
    // Copied, because later setlocale calls may overwrite the string it returns.
    std::string old = setlocale(LC_NUMERIC, nullptr);
    const char *found = nullptr;
    for (const char *n : names)
        if (comma_locale(n)) {
            found = n;
            break;
        }
    lgtest::TempDir locales;
    const char *old_locpath = getenv("LOCPATH");
    // The text is copied before setenv can invalidate the pointer. After that old_locpath is only
    // tested for null, to tell an unset variable from an empty one.
    std::string saved_locpath = old_locpath ? old_locpath : "";
    bool set_locpath = false;
    if (!found && access("/usr/share/i18n/locales/de_DE", R_OK) == 0) {
        // The output name contains a slash, so localedef writes to that path and not to the
        // system's locale archive.
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + locales.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            // glibc looks for locales in the directories of LOCPATH, so the name can be found only
            // once this is set.
            setenv("LOCPATH", locales.path().c_str(), 1);
            set_locpath = true;
            if (comma_locale("de_DE.UTF-8")) found = "de_DE.UTF-8 (compiled)";
        }
    }
    struct Case {
        const char *s;
        double value;
        long used;
    } cases[] = {{"1.25d1", 12.5, 6}, {"-0.5", -0.5, 4}, {"1,5", 1.0, 1}, {"3.0e-1", 0.3, 6}};
    Read got[4] = {};
    std::string text;
    if (found) {
        // Results are only collected while the comma locale is active. They are checked after it
        // has been restored, so neither a failure nor the skip leaves the process in the wrong
        // locale.
        for (size_t i = 0; i < 4; i++) got[i] = read(cases[i].s);
        char buf[32];
        text = strdbl(2.5, buf);
    }
    setlocale(LC_NUMERIC, old.c_str());
    if (set_locpath) {
        if (old_locpath)
            setenv("LOCPATH", saved_locpath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    // GTEST_SKIP returns from the test, so it has to stand below the restoring of locale and
    // LOCPATH.
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is available";
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(got[i].value, cases[i].value) << cases[i].s << " under " << found;
        EXPECT_EQ(got[i].used, cases[i].used) << cases[i].s << " under " << found;
    }
    EXPECT_EQ(text, "2.5") << found;
}

TEST(Numbers, StrdblIsTheShortestExactText) {
    struct Case {
        double d;
        const char *text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {-999.0, "-999"},
        {100.0, "100"},  // not "1e+02", which also reads back
        {10000.0, "10000"},
        {100000.0, "1e+05"},
        {1e20, "1e+20"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {123456.0, "123456"},
        {1234567.0, "1234567"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234567890.12345, "1234567890.12345"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
    };
    // Shortest means fewest characters, not fewest digits: 100000 becomes "1e+05" with 5
    // characters instead of 6, while 100 stays "100" because "1e+02" is longer.
    for (const Case &c : cases) {
        // The longest text in the table, "-2.2250738585072014e-308", has 24 characters and a
        // closing zero, so 32 is enough.
        char buf[32];
        // The return value is the caller's own buffer, which lets a call stand inside an
        // expression.
        EXPECT_EQ(strdbl(c.d, buf), buf);
        EXPECT_STREQ(buf, c.text);
        double back = fix_strtod(buf, nullptr);
        EXPECT_EQ(back, c.d) << buf;
        // Checked separately because -0.0 == 0.0 is true, so the comparison above would miss a
        // lost minus sign.
        EXPECT_EQ(std::signbit(back), std::signbit(c.d)) << buf;
    }
    char buf[32];
    EXPECT_STREQ(strdbl(std::numeric_limits<double>::infinity(), buf), "inf");
    EXPECT_STREQ(strdbl(-std::numeric_limits<double>::infinity(), buf), "-inf");
    EXPECT_STREQ(strdbl(std::nan(""), buf), "nan");
}

TEST(Numbers, StrdblRoundTripsAcrossMagnitudes) {
    // Doubles spread over the whole exponent range, each rendered and read back.
    unsigned long long x = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 20000; i++) {
        // These three shifts step a generator that starts from a fixed value, so each run tests
        // the same doubles and a failure can be repeated.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double d;
        // Takes the 64 bits as a double, so sign, exponent and mantissa all vary. Patterns that
        // are infinite or not a number are skipped next, as NaN does not equal itself.
        std::memcpy(&d, &x, sizeof d);
        if (!std::isfinite(d)) continue;
        char buf[32];
        strdbl(d, buf);
        ASSERT_EQ(fix_strtod(buf, nullptr), d) << buf;
        ASSERT_LT(std::strlen(buf), 32u);
        // It is one of the %.*g texts, and no shorter one reads back.
        bool is_g = false;
        // 17 significant digits are enough to bring back any double, so precisions 1 to 17 cover
        // every candidate.
        for (int p = 1; p <= 17; p++) {
            char g[400];
            std::snprintf(g, sizeof g, "%.*g", p, d);
            is_g = is_g || std::strcmp(g, buf) == 0;
            // Only strictly shorter texts must fail to read back; one of equal length may do so as
            // well.
            if (std::strlen(g) < std::strlen(buf)) {
                ASSERT_NE(fix_strtod(g, nullptr), d) << buf << " vs " << g;
            }
        }
        ASSERT_TRUE(is_g) << buf;
    }
}
