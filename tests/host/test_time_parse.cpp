// Reading times from text: every accepted form, the rule that tells a
// yyyyddd day from epoch seconds, range checks, offsets and zone names
// (including clocks set forward and back), and the failure results and
// messages of str2epoch, zstr2epoch and is_epoch_string.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lg/host.h"

namespace {

// Returns what has been registered so far, or an empty string, and frees the C text. The register
// keeps its contents and collects further messages until it is cleared.
std::string registered() {
    char *s = elog_string(0);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

constexpr double kNoon2001 = 978350400.0;  // 2001-01-01 12:00:00 UTC
constexpr double kDay2001 = 978307200.0;   // 2001-01-01 00:00:00 UTC

// Each test starts with an empty register, so an empty registered() at its end proves that its
// reads raised no message.
class TimeParse : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override { elog_clear_register(0); }
};

struct Accepted {
    const char *text;
    double expected;
};

TEST_F(TimeParse, ReadsTheWrittenForms) {
    // Expected values are UTC. An offset is subtracted from the written time: 12:00 at +02:00 is
    // 10:00 UTC, so 7200 seconds come off. A three-digit field after the year is a day of the
    // year: 2001-060 is March 1, 59 days after January 1. With the year last, the month comes
    // first, as in 01/31/2001. A day of the year in parentheses has to agree with the date before
    // it.
    const Accepted cases[] = {
        {"978350400.5", kNoon2001 + 0.5},
        {"-9999999999.999", -9999999999.999},
        {"+12.25", 12.25},
        {"0", 0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"9.783504e+08", kNoon2001},
        {"2001-01-01 12:00:00.5", kNoon2001 + 0.5},
        {"2001-01-01 12:00:00", kNoon2001},
        {"2001-01-01 12:00", kNoon2001},
        {"2001-01-01 9:05", kDay2001 + 9 * 3600 + 5 * 60},
        {"2001-01-01T12:00:00Z", kNoon2001},
        {"2001-01-01t12:00:00z", kNoon2001},
        {"2001-01-01T12:00:00+02:00", kNoon2001 - 7200},
        {"2001-01-01T12:00:00-0530", kNoon2001 + 5.5 * 3600},
        {"2001-01-01 12:00 +02", kNoon2001 - 7200},
        {"2001-01-01 12:00:00 UTC", kNoon2001},
        {"2001-01-01 12:00:00UTC", kNoon2001},
        {"2001-01-01 12:00:00 GMT", kNoon2001},
        {"2001-01-01 12:00:00 utc", kNoon2001},
        {"2001-01-01 Z", kDay2001},
        {"1/1/2001 12:00", kNoon2001},
        {"01/31/2001", kDay2001 + 30 * 86400},
        {"2001-001 12:00", kNoon2001},
        {"2001/001", kDay2001},
        {"2001-060T00:00", kDay2001 + 59 * 86400},
        {"2001001", kDay2001},
        {"2001001 12:00", kNoon2001},
        {"2001/01/31", kDay2001 + 30 * 86400},
        {"2001-01-31", kDay2001 + 30 * 86400},
        {"2001-1-5", kDay2001 + 4 * 86400},
        {"2014-03-03T110706", 1393844826.0},
        {"2014-03-03T1107", 1393844820.0},
        {"20140303T110706", 1393844826.0},
        {"20140303T110706.25Z", 1393844826.25},
        {"2001-01-01 (001) 12:00:00.500", kNoon2001 + 0.5},
        {"2001-03-01 (060)", kDay2001 + 59 * 86400},
        {"  \t2001-01-01   12:00\n ", kNoon2001},
        {"2000-02-29 23:59:59", 951868799.0},
        {"1900-01-01", -2208988800.0},
        {"0001-01-01", -62135596800.0},
        {"9999-12-31 23:59:59.999", 253402300799.999},
        {"1969-12-31 23:59:59", -1.0},
        // Second 60 is a leap second: the first second of the next minute.
        {"2016-12-31 23:59:60", 1483228800.0},
    };
    // The three readers must agree on each text. They differ in how they report: zstr2epoch
    // returns 0 and stores the time, str2epoch returns the time itself, and is_epoch_string
    // returns true and stores it.
    for (const Accepted &c : cases) {
        double t = 0;
        EXPECT_EQ(zstr2epoch(c.text, &t), 0) << c.text;
        EXPECT_DOUBLE_EQ(t, c.expected) << c.text;
        EXPECT_DOUBLE_EQ(str2epoch(c.text), c.expected) << c.text;
        double u = 0;
        EXPECT_TRUE(is_epoch_string(c.text, &u)) << c.text;
        EXPECT_DOUBLE_EQ(u, c.expected) << c.text;
    }
    EXPECT_EQ(registered(), "");
}

TEST_F(TimeParse, FractionsOfAnyLength) {
    EXPECT_DOUBLE_EQ(str2epoch("2001-01-01 12:00:00.123456789"), kNoon2001 + 0.123456789);
    EXPECT_DOUBLE_EQ(str2epoch("2001-01-01 12:00:00.0000001"), kNoon2001 + 1e-7);
    // Three hundred nines lie closer to 1 than a double can tell apart, so the fraction rounds up
    // to the next full second. Digits beyond the precision of a double are accepted, not refused.
    std::string long_fraction = "2001-01-01 12:00:00." + std::string(300, '9');
    EXPECT_DOUBLE_EQ(str2epoch(long_fraction.c_str()), kNoon2001 + 1.0);
    // A number of 412 characters whose last digit is far too small to change 1e9. It has to be
    // read to its end without being cut or refused for its length.
    std::string long_number = '1' + std::string(9, '0') + "." + std::string(400, '0') + "1";
    EXPECT_DOUBLE_EQ(str2epoch(long_number.c_str()), 1e9);
}

// Seven bare digits are a yyyyddd day; every other plain number is seconds
// since 1970.
TEST_F(TimeParse, YearDayOrEpochSeconds) {
    // A sign, a decimal point or a different number of digits makes the text plain seconds:
    // 2001001 is a day, while 2001001.0 and +2001001 are seconds. Eight digits such as 20140303
    // are also seconds; they are a date only when a T and a time follow.
    const Accepted cases[] = {
        {"2001001", kDay2001},
        {"2000366", kDay2001 - 86400},
        {"2001001.0", 2001001.0},
        {"+2001001", 2001001.0},
        {"-2001001", -2001001.0},
        {"20010101", 20010101.0},
        {"200100", 200100.0},
        {"20140303", 20140303.0},
        {"2001", 2001.0},
    };
    for (const Accepted &c : cases) EXPECT_DOUBLE_EQ(str2epoch(c.text), c.expected) << c.text;
    // A seven-digit text that names no day is refused, not read as seconds.
    for (const char *s : {"2001366", "2001000", "1000000", "0000001"}) {
        // The result pointer may be null when only the yes or no answer is wanted.
        EXPECT_FALSE(is_epoch_string(s, nullptr)) << s;
    }
}

TEST_F(TimeParse, RefusesEverythingElse) {
    // Several rows sit just past an accepted form. Second 60 is read but 61 is not, and hour 24 is
    // refused even as 24:00. 9999-12-31 23:59:59.9996 is refused because it rounds to the
    // millisecond into year 10000. The plain numbers 1e12 and -1e11 are refused because they fall
    // outside the years 1 to 9999. An offset takes two or four digits, so +2 and +020 fail.
    const char *cases[] = {
        "", "   ", "xyz", "now", "2001-01", "2001-13-01", "2001-00-10", "2001-01-32", "2001-01-00",
        "2001-02-29", "2000-02-30", "2001-04-31", "2001-366", "2000-367", "2001-000", "1/1/01", "13/1/2001",
        "2/30/2001", "2001-01-01T", "2001-01-01 12", "2001-01-01 12:0", "2001-01-01 12:00:0",
        "2001-01-01 24:00", "2001-01-01 25:00", "2001-01-01 12:60", "2001-01-01 12:00:61",
        "2001-01-01 12:00:00.", "2001-01-01 12:00:00.5.5", "2001-01-01Z", "2001-01-0112:00",
        "2001-01-01 (002) 12:00", "2001-01-01 (001", "2001-01-01 12:00 +25:00", "2001-01-01 12:00 +02:60",
        "2001-01-01 12:00 +2", "2001-01-01 12:00 +020", "2001-01-01 12:00 UTC extra", "2001-01-01 12:00 12:00",
        "20140303T", "20140303 110706", "2014-03-03T11070", "2014-03-03 110706", "2001-01-01T12:00:00ZZ",
        "12:00:00", "1e999", "nan", "inf", "-inf", "--5", "5e", "0x10", "1,5", "0000-01-01", "10000-01-01",
        "1e12", "-1e11", "9999-12-31 23:59:59.9996", "2001-01-01 12:00 Foo/Bar", "2001-01-01 12:00 ../etc",
        "2001-01-01 12:00 US/../../etc/passwd", "2001-01-01 12:00 /etc/passwd", "2001-01-01 12:00 US",
        "2001-01-01 12:00 US/Pacific/",
    };
    for (const char *s : cases) {
        // Each refused text registers messages, so clearing here keeps them from piling up over
        // the whole table.
        elog_clear_register(0);
        // Starting from 0 shows that a failed call does write to t: it must hold plus infinity
        // afterwards. Callers can thus detect failure from either the return value or the stored
        // time.
        double t = 0;
        EXPECT_EQ(zstr2epoch(s, &t), -1) << s;
        EXPECT_TRUE(std::isinf(t) && t > 0) << s;
        EXPECT_TRUE(std::isinf(str2epoch(s))) << s;
        EXPECT_FALSE(is_epoch_string(s, &t)) << s;
    }
    EXPECT_FALSE(is_epoch_string(nullptr, nullptr));
    // A null text is an ordinary failure, and a null result pointer is tolerated along with it.
    EXPECT_EQ(zstr2epoch(nullptr, nullptr), -1);
}

TEST_F(TimeParse, FailureMessagesNameTheText) {
    double t = str2epoch("xyz");
    EXPECT_TRUE(std::isinf(t) && t > 0);
    // The whole register is compared, so this also proves that exactly one message was registered.
    // Its prefix is the function the caller used, as the zstr2epoch case below shows.
    EXPECT_EQ(registered(), "str2epoch: can't read 'xyz' as a time\n");
    elog_clear_register(0);

    double u = 0;
    EXPECT_EQ(zstr2epoch("2001-02-30", &u), -1);
    EXPECT_EQ(registered(), "zstr2epoch: can't read '2001-02-30' as a time\n");
    elog_clear_register(0);

    // A question registers nothing.
    EXPECT_FALSE(is_epoch_string("xyz", nullptr));
    // is_epoch_string fails on the same text as str2epoch above but leaves the register empty, so
    // it can be used to probe text that may not be a time.
    EXPECT_EQ(registered(), "");

    // A zone problem says which zone before the text.
    str2epoch("2001-01-01 12:00 Foo/Bar");
    // A zone failure leaves two messages, one about the zone and one about the whole text, so each
    // is searched for separately.
    std::string log = registered();
    EXPECT_NE(log.find("str2epoch: unknown time zone 'Foo/Bar'"), std::string::npos) << log;
    EXPECT_NE(log.find("str2epoch: can't read '2001-01-01 12:00 Foo/Bar' as a time\n"), std::string::npos) << log;
    elog_clear_register(0);
    str2epoch("2001-01-01 12:00 US/../../etc/passwd");
    log = registered();
    // This message differs from the one for Foo/Bar. That name is well formed but not in the zone
    // database; this one is refused for its form, because of the ".." parts.
    EXPECT_NE(log.find("'US/../../etc/passwd' is not a time zone name"), std::string::npos) << log;
    elog_clear_register(0);

    // Long texts are cut in the message.
    std::string junk(500, 'x');
    str2epoch(junk.c_str());
    log = registered();
    // 77 characters plus the three dots keep the quoted text to 80.
    EXPECT_EQ(log, "str2epoch: can't read '" + std::string(77, 'x') + "...' as a time\n");
}

struct Zoned {
    const char *text;
    double expected;  // UTC
};

TEST_F(TimeParse, ZoneNamesThroughTheZoneDatabase) {
    // Each expected value is the written clock time taken as UTC, less the zone's offset on that
    // date. Noon in US/Pacific is 20:00 UTC in January (+ 8 hours) and 19:00 UTC in July (+ 7
    // hours), while zones east of Greenwich subtract. Names of the Etc/GMT+5 kind carry the
    // reverse sign: that zone is five hours behind UTC, so five hours are added.
    const Zoned cases[] = {
        {"2001-01-01 12:00 US/Pacific", kNoon2001 + 8 * 3600},
        {"2001-07-01 12:00 US/Pacific", 993988800.0 + 7 * 3600},
        {"2001-01-01 12:00 Europe/Berlin", kNoon2001 - 3600},
        {"2001-07-01 12:00 Europe/Berlin", 993988800.0 - 7200},
        {"2001-01-01 12:00 Asia/Kolkata", kNoon2001 - 5.5 * 3600},
        {"2001-01-01 US/Pacific", kDay2001 + 8 * 3600},
        {"2001-01-01T12:00:00.25 Etc/GMT+5", kNoon2001 + 5 * 3600 + 0.25},
        // 2001-04-01 02:30 never showed on Pacific clocks (set forward at
        // 02:00): it is read with the standard offset, i.e. as 03:30 PDT.
        {"2001-04-01 02:30 US/Pacific", 986092200.0 + 8 * 3600},
        // 2001-10-28 01:30 showed twice: the first (daylight) one is meant.
        {"2001-10-28 01:30 US/Pacific", 1004232600.0 + 7 * 3600},
        // Past the zone file's last transition, the zone's rule decides.
        {"2100-07-01 12:00 US/Pacific", 4118126400.0 + 7 * 3600},
        {"2100-01-15 12:00 US/Pacific", 4103697600.0 + 8 * 3600},
    };
    for (const Zoned &c : cases) EXPECT_DOUBLE_EQ(str2epoch(c.text), c.expected) << c.text;
    EXPECT_EQ(registered(), "");
}

// The first use of a zone from several threads at once gives every thread
// the same answer.
TEST_F(TimeParse, ZonesFromSeveralThreads) {
    // The other tests in this file do not read times in these four zones, so none of them has
    // prepared the zones for this one. With 32 threads, eight ask for each zone.
    const char *zones[] = {"America/Chicago", "Europe/Paris", "Australia/Sydney", "America/Sao_Paulo"};
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element. That is why no lock is needed.
    std::vector<double> results(32);
    for (size_t i = 0; i < results.size(); i++) {
        // i is captured by value because the loop goes on changing it while the threads run. zones
        // and results are captured by reference and must outlive the threads, which the join below
        // ensures.
        threads.emplace_back([&, i] {
            std::string text = std::string("2010-06-15 08:00 ") + zones[i % 4];
            results[i] = str2epoch(text.c_str());
        });
    }
    // All threads must be joined before the results are read, and before the vector is destroyed:
    // destroying a thread that is still joinable ends the program.
    for (auto &th : threads) th.join();
    const double at_utc = 1276588800.0;  // 2010-06-15 08:00 UTC
    // June offsets, in the order of zones: Chicago and Paris are on daylight time, at -5 and +2
    // hours, while Sydney is on its winter time, +10, and Sao Paulo is at -3.
    const double expected[] = {at_utc + 5 * 3600, at_utc - 2 * 3600, at_utc - 10 * 3600, at_utc + 3 * 3600};
    // Checked on the main thread after the join, with i % 4 pairing each result with its zone just
    // as the threads chose it.
    for (size_t i = 0; i < results.size(); i++) EXPECT_DOUBLE_EQ(results[i], expected[i % 4]) << i;
}

}  // namespace
