// Finding a branch's arrivals at a distance: the samples whose distances
// bracket it (bisection where the branch is monotone, the depth bounds of
// sample blocks where it is not), then the time between the two samples.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geo/p_geo.h"

namespace lg_geo {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEps = 1e-11;  // radians: distances this close count as equal

struct Sample {
    double dist, tau, p;
};

Sample at(const Tables &t, const Branch &b, const Source &s, int i) {
    Path path = sample_path(t, b, s, i);
    return {path.dist, path.tau, t.p[i]};
}

// Cubic Hermite interpolation of T in distance between two samples, with
// dT/ddistance = p at both: the time curve lies between the tangents at the
// ends, so the error stays below |ddist| |dp| / 4.
Arrival between(const Sample &a, const Sample &b, double x) {
    Arrival r;
    r.found = true;
    double h = b.dist - a.dist;
    if (std::fabs(h) < 1e-14) {
        r.time = a.tau + a.p * x;
        r.p = a.p;
        return r;
    }
    double u = std::clamp((x - a.dist) / h, 0.0, 1.0);
    double ta = a.tau + a.p * a.dist, tb = b.tau + b.p * b.dist;
    double u2 = u * u, u3 = u2 * u;
    r.time = (2 * u3 - 3 * u2 + 1) * ta + (u3 - 2 * u2 + u) * h * a.p + (-2 * u3 + 3 * u2) * tb + (u3 - u2) * h * b.p;
    r.p = a.p + u * (b.p - a.p);
    return r;
}

class Search {
  public:
    Search(const Branch &b, double x) : b_(b), x_(x) {}

    // a and b consecutive in p (a first).
    void pair(const Sample &a, const Sample &b) {
        double fa = a.dist - x_, fb = b.dist - x_;
        if (fa * fb > 0 && std::fabs(fa) > kEps && std::fabs(fb) > kEps) return;
        if (b_.accept != 0) {
            bool grows = b.dist > a.dist;
            bool falls = b.dist < a.dist;
            if ((b_.accept > 0 && falls) || (b_.accept < 0 && grows)) return;
        }
        offer(between(a, b, x_));
    }
    void offer(const Arrival &a) {
        if (a.found && (!best.found || a.time < best.time)) best = a;
    }
    bool near(double d) const { return std::fabs(d - x_) <= kEps; }

    Arrival best;

  private:
    const Branch &b_;
    double x_;
};

inline bool inside(double x, float lo, float hi) { return x >= lo && x <= hi; }

}  // namespace

Arrival solve_branch(const Tables &t, const Branch &b, const Source &s, double x) {
    if (s.layer < b.src_lo || s.layer >= b.src_hi) return {};
    if (b.upgoing && s.at_surface) return {};  // no upgoing leg to speak of
    const DepthBounds &db = b.bounds[s.interval];
    if (!inside(x, db.lo, db.hi)) return {};
    const Wave w = b.src_wave;
    const double us = s.eta[w];
    if (us < b.p_lo) return {};
    Search search(b, x);
    if (b.diffracted) {
        Sample g = at(t, b, s, b.i0);
        if (x < g.dist - kEps || x > b.max_dist) return {};
        search.offer({true, g.tau + g.p * x, g.p});
        return search.best;
    }
    const int iv = std::min(b.i1, s.gidx[w]);
    // The ray leaving the source horizontally ends the branch when it cuts
    // between two samples.
    const bool has_end = us < b.p_hi && us > t.p[iv];
    auto end_sample = [&](Sample *e) {
        Path path;
        if (!exact_path(t, b, s, us, &path)) return false;
        *e = {path.dist, path.tau, us};
        return true;
    };

    if (b.order != kGeneral) {
        const double dir = b.order == kIncreasing ? 1.0 : -1.0;
        int lo = b.i0, hi = iv;
        double dlo = sample_dist(t, b, s, lo), dhi = sample_dist(t, b, s, hi);
        if (dir * (x - dlo) >= -kEps && dir * (dhi - x) >= -kEps) {
            if (hi == lo) {
                Sample a = at(t, b, s, lo);
                search.offer({true, a.tau + a.p * x, a.p});
                return search.best;
            }
            // Distance is smooth along the samples, so a guess from the
            // bracketing values usually lands next to the answer; a bisection
            // every other step keeps the worst case logarithmic.
            double flo = dir * (dlo - x), fhi = dir * (dhi - x);
            bool bisect = false;
            while (hi - lo > 1) {
                int mid;
                if (bisect || fhi - flo <= 0) {
                    mid = lo + (hi - lo) / 2;
                } else {
                    double g = lo + (hi - lo) * (-flo / (fhi - flo));
                    mid = std::clamp(static_cast<int>(g + 0.5), lo + 1, hi - 1);
                }
                int before = hi - lo;
                double f = dir * (sample_dist(t, b, s, mid) - x);
                if (f <= 0) {
                    lo = mid;
                    flo = f;
                } else {
                    hi = mid;
                    fhi = f;
                }
                bisect = !bisect && 2 * (hi - lo) > before;
            }
            search.pair(at(t, b, s, lo), at(t, b, s, hi));
        } else if (has_end && dir * (x - dhi) > 0 && inside(x, db.tail_lo, db.tail_hi)) {
            Sample e;
            if (end_sample(&e)) search.pair(at(t, b, s, iv), e);
        }
        return search.best;
    }

    // A branch that may turn back on itself: every block whose bounds hold x.
    for (int m = 0; m < db.nblocks; m++) {
        const float *bl = &b.blocks[2 * (db.block0 + m)];
        if (!inside(x, bl[0], bl[1])) continue;
        int s0 = b.i0 + m * kBlock, s1 = std::min(s0 + kBlock, db.ib);
        double prev = sample_dist(t, b, s, s0);
        for (int i = s0 + 1; i <= s1; i++) {
            double d = sample_dist(t, b, s, i);
            double fa = prev - x, fb = d - x;
            if (fa * fb <= 0 || search.near(prev) || search.near(d)) search.pair(at(t, b, s, i - 1), at(t, b, s, i));
            prev = d;
        }
    }
    if (inside(x, db.tail_lo, db.tail_hi)) {
        int first = std::max(b.i0, db.ib);
        Sample prev = at(t, b, s, first);
        if (first == iv && !has_end && search.near(prev.dist)) search.offer({true, prev.tau + prev.p * x, prev.p});
        for (int i = first + 1; i <= iv; i++) {
            Sample cur = at(t, b, s, i);
            search.pair(prev, cur);
            prev = cur;
        }
        Sample e;
        if (has_end && end_sample(&e)) search.pair(prev, e);
    }
    return search.best;
}

Arrival first_arrival(const Tables &t, const std::vector<int> &branches, double delta_deg, double depth) {
    Arrival best;
    if (!(delta_deg >= 0 && delta_deg <= 180)) return best;  // NaN too
    Source s;
    if (!make_source(t, depth, &s)) return best;
    const double x = delta_deg == 180 ? kPi : delta_deg * (kPi / 180);
    // A ray that runs more than half way round reaches the receiver along
    // the other great-circle arc.
    const double x2 = 2 * kPi - x;
    for (int i : branches) {
        const Branch &b = t.branches[i];
        for (int k = 0; k < (x2 - x < kEps ? 1 : 2); k++) {
            Arrival a = solve_branch(t, b, s, k == 0 ? x : x2);
            if (a.found && (!best.found || a.time < best.time)) best = a;
        }
    }
    return best;
}

}  // namespace lg_geo
