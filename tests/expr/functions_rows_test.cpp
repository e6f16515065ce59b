// The rows of the function table called directly, as the evaluator calls
// them: arithmetic and angles in degrees, geography and regions against
// the host's geodesy, times, texts and paths, with the failures each row
// counts.
#include <cmath>
#include <limits>
#include <string>

#include "functions_fixture.h"

namespace {

using lgtest::call_row;
using lgtest::take_messages;
using lgtest::text_of;

// Calls rows of the function table directly through call_row, with no database and no compiled
// expression in between. call_row casts the row's function pointer to a signature built from the
// C++ types of the arguments, so these must match the row exactly: 1.0 and not 1 for a real,
// 2000001L for an integer, text for a string. It sets the failure counter to zero before the call
// and reports what that one call added. Results are compared with fixed values or with the host
// library, and char pointer results pass through text_of, which frees them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FunctionRows, OneRealArgument) {
    struct Case {
        const char *name;
        double a, want;
    };
    // int drops the fraction, so -2.7 gives -2, where floor goes down to the next whole number.
    // log is the natural logarithm, undoing exp(2). sign of a NaN is 0, as a NaN is neither above
    // nor below zero.
    const Case cases[] = {
        {"abs", -2.5, 2.5},      {"abs", 3, 3},           {"ceil", 2.1, 3},       {"ceil", -2.1, -2},
        {"floor", -2.1, -3},     {"floor", 2.9, 2},       {"int", -2.7, -2},      {"int", 2.7, 2},
        {"int", -0.5, 0},        {"sqrt", 16, 4},         {"cos", 60, 0.5},       {"cos", 180, -1},
        {"sin", 30, 0.5},        {"sin", -90, -1},        {"tan", 45, 1},         {"log", std::exp(2.0), 2},
        {"log10", 1000, 3},      {"exp", 0, 1},           {"sign", 0, 0},         {"sign", -3, -1},
        {"sign", 0.25, 1},       {"sign", kNaN, 0},       {"deg2km", 1, deg2km(1)}, {"km2deg", 500, km2deg(500)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.a) + ")");
        // Starts at -1, so a count of 0 proves that call_row wrote it.
        int failures = -1;
        // The tolerance absorbs the rounding of degrees to radians: cos of 60 degrees need not
        // come out as exactly 0.5.
        EXPECT_NEAR(call_row<double>(c.name, &failures, c.a), c.want, 1e-12);
        EXPECT_EQ(failures, 0);
    }
    // The table cases compare deg2km and km2deg with themselves; this line pins the actual scale.
    EXPECT_NEAR(deg2km(1), 111.19492664455873, 1e-9);
}

TEST(FunctionRows, TwoRealArguments) {
    struct Case {
        const char *name;
        double a, b, want;
    };
    // atan takes the vertical part first and uses both signs to find the quadrant: (1, -1) gives
    // 135 and not -45.
    const Case cases[] = {
        {"atan", 1, 1, 45},  {"atan", 1, -1, 135}, {"atan", -1, 0, -90}, {"atan", 0, 1, 0},
        {"min", 3, 3, 3},    {"max", 3, 3, 3},     {"max", 1, 2, 2},     {"max", 2, 1, 2},
        {"min", 1, 2, 1},    {"min", 2, 1, 1},     {"min", -1, -4, -4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
        EXPECT_NEAR(call_row<double>(c.name, nullptr, c.a, c.b), c.want, 1e-12);
    }
    // The comparisons as written: a NaN never compares, so min keeps a and
    // max gives b.
    EXPECT_TRUE(std::isnan(call_row<double>("min", nullptr, kNaN, 1.0)));
    EXPECT_TRUE(std::isnan(call_row<double>("max", nullptr, 1.0, kNaN)));
    // The order of arguments matters: max drops a NaN in first place, while min keeps it.
    EXPECT_EQ(call_row<double>("max", nullptr, kNaN, 1.0), 1.0);
}

TEST(FunctionRows, NanIsAnInteger) {
    // The result comes through intf as a long, so the call names long although the argument is a
    // real. Infinity is not a NaN and gives 0.
    EXPECT_EQ(call_row<long>("nan", nullptr, kNaN), 1);
    EXPECT_EQ(call_row<long>("nan", nullptr, 1.0), 0);
    EXPECT_EQ(call_row<long>("nan", nullptr, std::numeric_limits<double>::infinity()), 0);
}

TEST(FunctionRows, GeographyInDegrees) {
    struct Case {
        const char *name;
        double a, b, c, d, want;
    };
    // latitude and longitude take a start point, a distance and an azimuth, and give the end
    // point. From 0, 0 going 90 degrees north ends at the pole, latitude 90. From longitude 170
    // going 20 degrees east gives 190, which wraps to -170.
    const Case cases[] = {
        {"distance", 0, 0, 0, 90, 90}, {"azimuth", 0, 0, 0, 90, 90},   {"distance", 0, 0, 10, 0, 10},
        {"azimuth", 0, 0, 10, 0, 0},   {"azimuth", 0, 0, -10, 0, 180}, {"distance", 0, 0, 0, 180, 180},
        {"latitude", 0, 0, 90, 0, 90}, {"latitude", 0, 0, 10, 90, 0},  {"longitude", 0, 0, 10, 90, 10},
        {"longitude", 0, 170, 20, 90, -170},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_NEAR(call_row<double>(c.name, nullptr, c.a, c.b, c.c, c.d), c.want, 1e-9);
    }
    // An arbitrary pair against the host's radians.
    const double r = 3.141592653589793 / 180;
    double delta = 0, az = 0, lat2 = 0, lon2 = 0;
    // The cases above lie on the equator or a meridian, where swapped arguments or a wrong formula
    // could still give round numbers; this pair does not.
    dist(10 * r, 20 * r, -30 * r, 40 * r, &delta, &az);
    EXPECT_NEAR(call_row<double>("distance", nullptr, 10.0, 20.0, -30.0, 40.0), delta / r, 1e-9);
    EXPECT_NEAR(call_row<double>("azimuth", nullptr, 10.0, 20.0, -30.0, 40.0), az / r, 1e-9);
    // Distance 33 and azimuth 123 are angles as well, so all four inputs are converted to radians.
    latlon(10 * r, 20 * r, 33 * r, 123 * r, &lat2, &lon2);
    EXPECT_NEAR(call_row<double>("latitude", nullptr, 10.0, 20.0, 33.0, 123.0), lat2 / r, 1e-9);
    EXPECT_NEAR(call_row<double>("longitude", nullptr, 10.0, 20.0, 33.0, 123.0), lon2 / r, 1e-9);
}

TEST(FunctionRows, Regions) {
    char buf[136];
    int g = grnumber(48, 12);
    EXPECT_EQ(call_row<long>("grn", nullptr, 48.0, 12.0), g);
    EXPECT_EQ(text_of(call_row<char *>("grname", nullptr, 48.0, 12.0)), "GERMANY");
    EXPECT_EQ(text_of(call_row<char *>("gregion", nullptr, 48.0, 12.0)), "GERMANY");
    // The seismic region is derived from the geographic region's number, not from the coordinates:
    // srnumber maps g.
    EXPECT_EQ(call_row<long>("srn", nullptr, 48.0, 12.0), srnumber(g));
    std::string seismic = srname(srnumber(g), buf);
    EXPECT_FALSE(seismic.empty());
    EXPECT_EQ(text_of(call_row<char *>("srname", nullptr, 48.0, 12.0)), seismic);
    // sregion is a second name for srname, as gregion is for grname.
    EXPECT_EQ(text_of(call_row<char *>("sregion", nullptr, 48.0, 12.0)), seismic);
    // No region: the host says why and the name is empty.
    elog_clear_register(0);
    // Latitude 95 is beyond the pole, so no region matches and the number is -1.
    EXPECT_EQ(call_row<long>("grn", nullptr, 95.0, 0.0), -1);
    EXPECT_EQ(text_of(call_row<char *>("grname", nullptr, 95.0, 0.0)), "");
    EXPECT_NE(take_messages(), "");
}

TEST(FunctionRows, Times) {
    const double y2k = 946684800.0;
    double before = std_now();
    // The clock is read before and after, so the row's time must lie between the two readings.
    double now = call_row<double>("now", nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, std_now());
    EXPECT_EQ(call_row<double>("epoch", nullptr, 2000001L), y2k);
    // The date is the year times 1000 plus the day of the year. Day 32 is 1 February, 31 days
    // after the start of the year.
    EXPECT_EQ(call_row<double>("epoch", nullptr, 2000032L), y2k + 31 * 86400.0);
    EXPECT_EQ(call_row<double>("date2e", nullptr, 2000.0, 1.0, 1.0, 3600.0), y2k + 3600);
    // Each date field truncated toward zero: 2000-02-29.
    EXPECT_EQ(call_row<double>("date2e", nullptr, 2000.9, 2.7, 29.2, 0.5), y2k + 59 * 86400.0 + 0.5);
    // 31 days of January and 29 of February make 29 February day 60, which starts 59 days after 1
    // January.
    EXPECT_EQ(call_row<long>("yearday", nullptr, y2k + 59 * 86400.0), 2000060);
    EXPECT_EQ(text_of(call_row<char *>("strdate", nullptr, y2k)), "2000-01-01");
    EXPECT_EQ(text_of(call_row<char *>("strtime", nullptr, y2k + 0.5)), "2000-01-01 00:00:00.500");
    EXPECT_EQ(text_of(call_row<char *>("strydtime", nullptr, y2k + 86400.0)), "2000-01-02 (002) 00:00:00.000");
    // 93784.5 is 86400 + 2 * 3600 + 3 * 60 + 4.5, which is one day, 2 hours, 3 minutes and 4.5
    // seconds.
    EXPECT_EQ(text_of(call_row<char *>("strtdelta", nullptr, 93784.5)), "1 day 2:03:04.500");
    EXPECT_EQ(call_row<double>("str2epoch", nullptr, "2000-01-01 01:00:00"), y2k + 3600);
    // The time arrives as text and is read back.
    EXPECT_EQ(text_of(call_row<char *>("epoch2str", nullptr, "2000-01-01 00:00:00", "%Y %j")), "2000 001");
    EXPECT_EQ(text_of(call_row<char *>("%epoch2str", nullptr, "2000-02-29", "%d/%m")), "29/02");
    EXPECT_EQ(text_of(call_row<char *>("%zepoch2str", nullptr, "2000-01-01 12:00:00", "%H", "UTC")), "12");
}

TEST(FunctionRows, TimeFailuresFailTheEvaluation) {
    elog_clear_register(0);
    int failures = 0;
    EXPECT_EQ(call_row<double>("date2e", &failures, kNaN, 1.0, 1.0, 0.0), HUGE_VAL);
    EXPECT_EQ(failures, 1);
    EXPECT_NE(take_messages().find("date2e"), std::string::npos);
    // 1e300 fits no integer type, and converting such a double is undefined in C++, so the row has
    // to refuse it and count a failure.
    EXPECT_EQ(call_row<double>("date2e", &failures, 1e300, 1.0, 1.0, 0.0), HUGE_VAL);
    // Still 1 and not 2, because call_row starts the counter at zero for each call.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(call_row<double>("date2e", &failures, 1e12, 1.0, 1.0, 0.0), HUGE_VAL);  // beyond the calendar
    EXPECT_EQ(failures, 1);
    take_messages();
    // An unknown zone gives no text; the call counts a failure and hands
    // on an empty one.
    EXPECT_EQ(text_of(call_row<char *>("%zepoch2str", &failures, "2000-01-01", "%H", "No/Such_Zone")), "");
    EXPECT_EQ(failures, 1);
    EXPECT_NE(take_messages(), "");
}

TEST(FunctionRows, Substrings) {
    struct Case {
        // The start and length are texts because all arguments of a row share one argtype. A text
        // that is no number counts as 0, so "x" and "y" give the whole string.
        const char *s, *first, *n, *want;
    };
    // A negative start counts from the end and stops at the beginning: -10 in "abcdef" becomes 0.
    // A length of 0 means the rest of the string, and a negative length drops that many from the
    // end. If nothing would remain, the rest is given whole: "abc" with -2 is "a", but with -3 or
    // -5 it is "abc".
    const Case cases[] = {
        {"abcdef", "-2", "0", "ef"},  {"abcdef", "1", "2", "bc"},    {"abcdef", "1", "-2", "bcd"},
        {"abc", "0", "-5", "abc"},    {"abc", "0", "-3", "abc"},     {"abc", "0", "-2", "a"},
        {"abcdef", "2", "0", "cdef"}, {"abcdef", "10", "2", ""},     {"abcdef", "-10", "2", "ab"},
        {"abcdef", "4", "10", "ef"},  {"", "0", "0", ""},            {"abcdef", "-9223372036854775808", "-9223372036854775808", "abcdef"},
        {"abcdef", "x", "y", "abcdef"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("substr('") + c.s + "', " + c.first + ", " + c.n + ")");
        // One case passes the smallest 64-bit integer as both start and length. Its negation does
        // not fit a long, so code that flips the sign before clamping would overflow.
        EXPECT_EQ(text_of(call_row<char *>("substr", nullptr, c.s, c.first, c.n)), c.want);
    }
    EXPECT_EQ(call_row<long>("strlen", nullptr, "abc"), 3);
    EXPECT_EQ(call_row<long>("strlen", nullptr, ""), 0);
}

TEST(FunctionRows, PatternSubstitution) {
    regex_t re;
    ASSERT_EQ(regcomp(&re, "A(.*)", REG_EXTENDED), 0);
    // Only the matched part is replaced: the x before the A stays, and \1 stands for the group
    // "BC".
    EXPECT_EQ(text_of(call_row<char *>("patsub", nullptr, "xABC", &re, "<\\1>")), "x<BC>");
    // Without a match the input comes back unchanged, as an allocated copy that text_of can free.
    EXPECT_EQ(text_of(call_row<char *>("patsub", nullptr, "none", &re, "y")), "none");
    // The pattern belongs to the caller. It served two calls, so the row must not free it.
    regfree(&re);
}

TEST(FunctionRows, Paths) {
    lgtest::TempDir dir;
    lgtest::write_file(dir.file("here"), "x");
    struct Case {
        const char *name, *path, *want;
    };
    // A trailing slash is ignored, so "a/b/" has the basename "b". An empty path gives an empty
    // basename, where the POSIX function gives ".".
    const Case cases[] = {
        {"dirname", "/a/b/c", "/a/b"}, {"basename", "/a/b/c", "c"}, {"dirname", "c", "."},
        {"basename", "a/b/", "b"},     {"dirname", "/", "/"},       {"basename", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + c.path + ")");
        EXPECT_EQ(text_of(call_row<char *>(c.name, nullptr, c.path)), c.want);
    }
    EXPECT_EQ(text_of(call_row<char *>("concatpaths", nullptr, "db", "a.w")), "db/a.w");
    // Slashes on both sides of the joint collapse into one.
    EXPECT_EQ(text_of(call_row<char *>("concatpaths", nullptr, "db/", "/a.w")), "db/a.w");
    // Any value other than zero means present, so the test does not ask for 1.
    EXPECT_NE(call_row<long>("is_present", nullptr, dir.file("here").c_str()), 0);
    EXPECT_EQ(call_row<long>("is_present", nullptr, dir.file("gone").c_str()), 0);
}

TEST(FunctionRows, TravelTimesAgainstTheModel) {
    struct Case {
        const char *name;
        double (*model)(double, double);
        double delta, depth;
    };
    // ptime and stime must agree with the same model functions as pphasetime and sphasetime. The
    // distances and depths are chosen so that the model has an arrival.
    const Case cases[] = {
        {"ptime", pphasetime, 30, 0},           {"pphasetime", pphasetime, 60, 100},
        {"stime", sphasetime, 30, 0},           {"sphasetime", sphasetime, 80, 33},
        {"pphase_slowness", pphase_slowness, 30, 0}, {"sphase_slowness", sphase_slowness, 45, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int failures = -1;
        double want = c.model(c.delta, c.depth);
        // Makes sure the model itself found an arrival; otherwise the row and the model could
        // agree on a failure value.
        ASSERT_GT(want, 0);
        // Compared exactly, since the row has to hand on the model's number without arithmetic of
        // its own.
        EXPECT_EQ(call_row<double>(c.name, &failures, c.delta, c.depth), want);
        EXPECT_EQ(failures, 0);
    }
    // The named phase, with its distance and depth as the compiler's texts.
    int failures = -1;
    EXPECT_EQ(call_row<double>("phasetime", &failures, "PcP", "40", "15"), phasetime("PcP", 40, 15));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(call_row<double>("phase_slowness", &failures, "S", "50", "0"), phase_slowness("S", 50, 0));
    EXPECT_EQ(failures, 0);
}

TEST(FunctionRows, NoArrivalFailsTheEvaluation) {
    struct Case {
        const char *name;
        double delta, depth;
    };
    // No S beyond 120 degrees; no source below 800 km.
    const Case cases[] = {
        {"stime", 150, 0}, {"sphasetime", 150, 0}, {"sphase_slowness", 150, 0},
        {"ptime", 30, 900}, {"pphasetime", 30, 900}, {"pphase_slowness", 30, 900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        elog_clear_register(0);
        int failures = 0;
        // The returned value is ignored here: the failure count and the message are what make the
        // evaluation fail.
        call_row<double>(c.name, &failures, c.delta, c.depth);
        EXPECT_EQ(failures, 1);
        // Only words common to the messages of all six rows are looked for, as each names its own
        // phase.
        EXPECT_NE(take_messages().find("arrival at"), std::string::npos);
    }
    int failures = 0;
    elog_clear_register(0);
    call_row<double>("phasetime", &failures, "Pdiff", "150", "0");
    EXPECT_EQ(failures, 1);
    EXPECT_NE(take_messages().find("phasetime: no Pdiff arrival at 150 degrees"), std::string::npos);
    // A phase name the model does not know counts one failure, just like a known phase with no
    // arrival at that distance.
    call_row<double>("phase_slowness", &failures, "Nonesuch", "30", "0");
    EXPECT_EQ(failures, 1);
    // Empties the register, so these messages do not reach a later test.
    take_messages();
}

}  // namespace
