// The generator's source of randomness: a small counter-based generator
// (splitmix64) with the few draws the catalogue needs.  Written out here
// rather than taken from <random>, whose distributions differ between
// standard libraries, so that a seed makes the same database everywhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace lggen {

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Uniform in 0 .. n-1.
    long below(long n) { return static_cast<long>(uniform() * static_cast<double>(n)); }
    // Normal with mean 0 and deviation sd (Box-Muller, one value per call
    // so that the stream does not depend on how many were asked for).
    double normal(double sd) {
        const double u = 1.0 - uniform();  // (0, 1]: log stays finite
        const double v = uniform();
        return sd * std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }
    // Exponential with the given mean.
    double exponential(double mean) { return -mean * std::log(1.0 - uniform()); }

  private:
    uint64_t state_;
};

}  // namespace lggen
