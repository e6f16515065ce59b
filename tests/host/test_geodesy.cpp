// Great circles on the sphere: distance and azimuth, the inverse problem,
// and degree-kilometre conversion, checked against known geometry and
// against each other.
#include <gtest/gtest.h>

#include <cmath>

#include "lg/host.h"

namespace {

constexpr double kPi = 3.141592653589793;
double rad(double deg) { return deg * kPi / 180.0; }

}  // namespace

TEST(Geodesy, DistanceAndAzimuthOfKnownPairs) {
    struct Case {
        double lat1, lon1, lat2, lon2, delta, azimuth;  // degrees
    } cases[] = {
        {0, 0, 0, 90, 90, 90},      {0, 0, 0, -90, 90, 270},     {0, 0, 45, 0, 45, 0},
        {0, 0, -30, 0, 30, 180},    {10, 20, 10, 20, 0, 0},      {90, 0, 0, 0, 90, 180},
        {-90, 0, 0, 45, 90, 45},    {0, 179, 0, -179, 2, 90},    {0, 0, 1, 1, 1.4141777, 44.9956366},
        {45, 0, 45, 180, 90, 0},    {0, 10, 0, 10.000001, 1e-6, 90},
    };
    // Azimuths run clockwise from north, so due west is 270, not -90. From 179 to -179 is 2
    // degrees across the date line, not 358. At the south pole, where every way leads north, the
    // expected azimuth is the other point's longitude, 45.
    for (const Case &c : cases) {
        // Neither output can rightly be -1, so one that is not written fails the checks.
        double delta = -1, az = -1;
        dist(rad(c.lat1), rad(c.lon1), rad(c.lat2), rad(c.lon2), &delta, &az);
        EXPECT_NEAR(delta, rad(c.delta), 1e-8) << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
        EXPECT_NEAR(az, rad(c.azimuth), 1e-8) << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
        EXPECT_GE(az, 0.0);
        // The upper bound is strict: a full turn has to come out as 0.
        EXPECT_LT(az, 2 * kPi);
    }
    double delta, az;
    dist(0, 0, 0, kPi / 2, &delta, &az);
    EXPECT_NEAR(delta, kPi / 2, 1e-12);
    EXPECT_NEAR(az, kPi / 2, 1e-12);
}

TEST(Geodesy, CoincidentAndAntipodalPoints) {
    double delta = -1, az = -1;
    dist(0.3, -1.2, 0.3, -1.2, &delta, &az);
    // Exact zeros, with no tolerance: for equal points the azimuth has no meaning and is fixed at
    // 0.
    EXPECT_EQ(delta, 0.0);
    EXPECT_EQ(az, 0.0);
    struct Case {
        double lat, lon;
    } points[] = {{0, 0}, {0.5, 1.0}, {-1.2, 3.0}, {kPi / 2, 0}};
    for (const Case &p : points) {
        // The opposite point has the latitude negated and half a turn added to the longitude. The
        // sum is not brought back into range: 3.0 + pi is about 6.14, so dist has to accept
        // longitudes beyond pi.
        double lat2 = -p.lat, lon2 = p.lon + kPi;
        dist(p.lat, p.lon, lat2, lon2, &delta, &az);
        EXPECT_NEAR(delta, kPi, 1e-12) << p.lat << "," << p.lon;
        // Every direction leads to the opposite point by an equally short way, so the azimuth need
        // only be a number within its range.
        EXPECT_FALSE(std::isnan(az));
        EXPECT_GE(az, 0.0);
        EXPECT_LT(az, 2 * kPi);
    }
    // Short distances keep their precision (acos would give 0 here).
    dist(0, 0, 1e-9, 0, &delta, &az);
    EXPECT_NEAR(delta, 1e-9, 1e-20);
}

TEST(Geodesy, LatlonInvertsDist) {
    struct Case {
        double lat, lon, delta, azimuth;  // degrees
    } cases[] = {
        {0, 0, 90, 90},    {10, 20, 30, 45},  {-45, 170, 20, 80}, {60, -100, 120, 300},
        {0, 179, 2, 90},   {-10, -179, 5, 270}, {89, 0, 10, 180},  {0, 0, 1e-7, 10},
    };
    for (const Case &c : cases) {
        double lat2, lon2;
        // Goes out by distance and azimuth, then lets dist measure the way back from the two
        // points. An error the two functions share would pass here, which is why fixed results
        // follow the loop.
        latlon(rad(c.lat), rad(c.lon), rad(c.delta), rad(c.azimuth), &lat2, &lon2);
        EXPECT_GT(lon2, -kPi);
        EXPECT_LE(lon2, kPi);
        double delta, az;
        dist(rad(c.lat), rad(c.lon), lat2, lon2, &delta, &az);
        EXPECT_NEAR(delta, rad(c.delta), 1e-10) << c.lat << "," << c.lon;
        // Leaves out the 1e-7 degree case: over so short a way, tiny rounding in the coordinates
        // turns the direction noticeably.
        if (c.delta > 1e-3) {
            EXPECT_NEAR(az, rad(c.azimuth), 1e-9) << c.lat << "," << c.lon;
        }
    }
    double lat2, lon2;
    latlon(0, 0, kPi / 2, kPi / 2, &lat2, &lon2);
    EXPECT_NEAR(lat2, 0, 1e-15);
    EXPECT_NEAR(lon2, kPi / 2, 1e-15);
    // 179 + 2 = 181 degrees lies outside the range and has to come back as -179.
    latlon(0, rad(179), rad(2), kPi / 2, &lat2, &lon2);  // across the date line
    EXPECT_NEAR(lon2, rad(-179), 1e-12);
    latlon(0, 0, kPi, 0, &lat2, &lon2);  // straight over the pole to the far side
    EXPECT_NEAR(lat2, 0, 1e-12);
    EXPECT_NEAR(lon2, kPi, 1e-12);  // pi, not -pi
    latlon(0, 0, rad(90), 0, &lat2, &lon2);
    EXPECT_NEAR(lat2, kPi / 2, 1e-15);
}

TEST(Geodesy, DegreesAndKilometres) {
    // An arc is radius times angle in radians, so one degree on a sphere of 6371 km is 6371 * pi /
    // 180, about 111.19 km.
    EXPECT_DOUBLE_EQ(deg2km(1.0), 6371.0 * kPi / 180.0);
    EXPECT_NEAR(deg2km(1.0), 111.19492664455873, 1e-9);
    EXPECT_DOUBLE_EQ(deg2km(180.0), 6371.0 * kPi);
    EXPECT_EQ(deg2km(0.0), 0.0);
    EXPECT_DOUBLE_EQ(km2deg(111.19492664455873), 1.0);
    for (double d : {0.001, 1.0, 33.3, 179.9}) EXPECT_NEAR(km2deg(deg2km(d)), d, 1e-12);
}
