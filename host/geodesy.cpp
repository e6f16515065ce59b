// Great circles on a spherical earth: distance and azimuth between two
// points, the point at a distance and azimuth, and degrees to kilometres.
// atan2 forms throughout: acos and asin lose all precision near 0 and pi.
#include <cmath>

#include "p_host.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;

}  // namespace

extern "C" {

void dist(double lat1, double lon1, double lat2, double lon2, double *delta, double *azimuth) {
    double dlon = lon2 - lon1;
    double s1 = std::sin(lat1), c1 = std::cos(lat1);
    double s2 = std::sin(lat2), c2 = std::cos(lat2);
    double sd = std::sin(dlon), cd = std::cos(dlon);
    double y = c2 * sd;                 // east component of the direction
    double x = c1 * s2 - s1 * c2 * cd;  // north component
    *delta = std::atan2(std::hypot(x, y), s1 * s2 + c1 * c2 * cd);
    if (*delta == 0.0) {
        *azimuth = 0.0;
        return;
    }
    double az = std::atan2(y, x);
    if (az < 0) az += kTwoPi;
    if (az >= kTwoPi) az = 0.0;  // -tiny + 2pi rounds to 2pi
    *azimuth = az;
}

void latlon(double lat, double lon, double delta, double azimuth, double *lat2, double *lon2) {
    double s1 = std::sin(lat), c1 = std::cos(lat);
    double sd = std::sin(delta), cd = std::cos(delta);
    double sa = std::sin(azimuth), ca = std::cos(azimuth);
    double z = s1 * cd + c1 * sd * ca;  // sine of the new latitude
    double north = c1 * cd - s1 * sd * ca;
    double east = sd * sa;
    *lat2 = std::atan2(z, std::hypot(north, east));
    double l = lon + std::atan2(east, north);
    l = std::remainder(l, kTwoPi);  // [-pi, pi]
    if (l <= -kPi) l += kTwoPi;
    *lon2 = l;
}

double deg2km(double degrees) { return degrees * (kPi / 180.0) * LG_EARTH_RADIUS_KM; }

double km2deg(double km) { return km / LG_EARTH_RADIUS_KM * (180.0 / kPi); }

}  // extern "C"
