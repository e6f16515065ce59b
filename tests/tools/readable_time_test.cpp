// show's readable times against strtime, whose text they must be: the
// millisecond rounding at its edges (ties, the last instant of a minute,
// day and year), times before 1970 and before year 1, the null time, and
// those strtime shows as a number; then a sweep of times of many days, on
// several threads, each with its own kept date.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

}  // namespace
