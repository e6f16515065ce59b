// The arithmetic and trigonometric rows of the function table: thin forms
// of the mathematics library, with angles in degrees.
#include <cmath>

#include "expr/p_funct.h"

namespace lg_funct {

double abs(double a) { return std::fabs(a); }
double ceil(double a) { return std::ceil(a); }
double floor(double a) { return std::floor(a); }
double aint(double a) { return a >= 0 ? std::floor(a) : std::ceil(a); }
double sqrt(double a) { return std::sqrt(a); }

double dbcos(double a) { return std::cos(radians(a)); }
double dbsin(double a) { return std::sin(radians(a)); }
double dbtan(double a) { return std::tan(radians(a)); }
double dbatan(double a, double b) { return degrees(std::atan2(a, b)); }

double log(double a) { return std::log(a); }
double log10(double a) { return std::log10(a); }
double exp(double a) { return std::exp(a); }

// A NaN has no sign: 0.
double dbsign(double a) {
    if (a > 0) return 1.0;
    if (a < 0) return -1.0;
    return 0.0;
}

long dbisnan(double a) { return std::isnan(a) ? 1 : 0; }

double amin(double a, double b) { return b < a ? b : a; }
double amax(double a, double b) { return a > b ? a : b; }

}  // namespace lg_funct
