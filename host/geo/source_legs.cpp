// Placing a source in the tables and correcting branch samples for its
// depth: the surface-to-source leg from the precomputed sums plus the part
// of the source's own layer, and the same integrated afresh at any p.
#include <algorithm>
#include <cmath>

#include "geo/p_geo.h"

namespace lg_geo {

// Takes the layer from the caller because a depth on a boundary belongs to two layers, and eta can
// differ between them.
Source source_in_layer(const Tables &t, int layer, double depth) {
    Source s;
    const EarthModel &m = t.model;
    s.depth = depth;
    s.r = m.radius - depth;
    s.layer = layer;
    s.at_surface = depth == 0;
    for (int w = 0; w < 2; w++) {
        s.eta[w] = m.eta_at(layer, static_cast<Wave>(w), depth);
        // Index of the last grid sample with p <= eta, the deepest-reaching limit for a ray
        // through the source: on a grid 0, 1, 2 an eta of 1.5 gives 1. It is -1 when even the
        // first sample exceeds eta.
        s.gidx[w] = static_cast<int>(std::upper_bound(t.p.begin(), t.p.end(), s.eta[w]) - t.p.begin()) - 1;
    }
    int first = t.interval0[layer], n = t.interval0[layer + 1] - first;
    int j = static_cast<int>((depth - m.layers[layer].depth_top) / t.piece[layer]);
    // A source on the layer's bottom would land one past the end: with 3 pieces of 5 km, 15 km
    // below the top gives j = 3, clamped to 2.
    s.interval = first + std::clamp(j, 0, n - 1);
    return s;
}

// On false *s is left untouched.
bool make_source(const Tables &t, double depth, Source *s) {
    if (!(depth >= 0 && depth <= t.max_depth)) return false;  // NaN too
    *s = source_in_layer(t, t.model.layer_of_depth(depth), depth);
    return true;
}

namespace {

// The surface-to-source leg of wave w at grid sample i (p <= eta at the source).
inline Path source_leg(const Tables &t, const Source &s, Wave w, int i) {
    const Layer &l = t.model.layers[s.layer];
    const double p = t.p[i], u = s.eta[w];
    const size_t k = static_cast<size_t>(s.layer) * t.np + i;
    Path out;
    // In a flat layer the table sum stops at the layer's top, so the stretch down to the source is
    // added; inv_k is passed as 0 because that path never reads it.
    if (l.flat[w]) {
        Path part = layer_path(p, l.eta_top[w], u, l.r_top, s.r, 0, true);
        out.dist = t.cdist[w][k] + part.dist;
        out.tau = t.ctau[w][k] + part.tau;
        return out;
    }
    // Otherwise the sum already holds the top-end term of this layer, and only the source-end term
    // is subtracted. Both parts stay zero at u <= p, where the ray is horizontal at the source and
    // acos would leave its domain.
    double f = 0, sq = 0;
    if (u > p) {
        f = std::acos(p / u);
        sq = std::sqrt((u - p) * (u + p));
    }
    out.dist = t.cdist[w][k] - f * l.inv_k[w];
    out.tau = t.ctau[w][k] - (sq - p * f) * l.inv_k[w];
    return out;
}

// Must give the same distance as source_leg; it only spares the square root and tau.
inline double source_leg_dist(const Tables &t, const Source &s, Wave w, int i) {
    const Layer &l = t.model.layers[s.layer];
    if (l.flat[w]) return source_leg(t, s, w, i).dist;
    const double p = t.p[i], u = s.eta[w];
    double f = u > p ? std::acos(p / u) : 0.0;
    return t.cdist[w][static_cast<size_t>(s.layer) * t.np + i] - f * l.inv_k[w];
}

}  // namespace

double sample_dist(const Tables &t, const Branch &b, const Source &s, int i) {
    // Branch arrays begin at grid sample i0, hence the shift. Sigma -1 takes the source leg off
    // the surface-source path, +1 adds it for a ray leaving upwards.
    return b.a_dist[i - b.i0] + b.sigma * source_leg_dist(t, s, b.src_wave, i);
}

Path sample_path(const Tables &t, const Branch &b, const Source &s, int i) {
    Path leg = source_leg(t, s, b.src_wave, i);
    return {b.a_dist[i - b.i0] + b.sigma * leg.dist, b.a_tau[i - b.i0] + b.sigma * leg.tau};
}

// Integrates every leg anew, so p may lie between grid samples. *out is written only on success.
bool exact_path(const Tables &t, const Branch &b, const Source &s, double p, Path *out) {
    const EarthModel &m = t.model;
    const Wave w = b.src_wave;
    if (p > s.eta[w] || p < b.p_lo || p > b.p_hi) return false;
    Path sum;
    for (const LegTerm &l : b.legs) {
        Path v;
        bool ok = false;
        switch (l.kind) {
        case kTurn:
            ok = mantle_turn(m, l.wave, p, &v);
            break;
        case kToLayer:
            ok = mantle_down_to(m, l.wave, p, l.layer, &v);
            break;
        case kToCmb:
            ok = mantle_down_to(m, l.wave, p, m.outer_core, &v);
            break;
        case kCoreTurn:
            ok = outer_core_leg(m, p, false, &v);
            break;
        case kCoreToIcb:
            ok = outer_core_leg(m, p, true, &v);
            break;
        case kInnerTurn:
            ok = inner_core_turn(m, p, &v);
            break;
        }
        if (!ok) return false;
        // Counts weigh one-way legs: PP sums 4 turning legs, then loses one source leg through
        // sigma -1.
        sum.dist += l.count * v.dist;
        sum.tau += l.count * v.tau;
    }
    Path leg;
    // Covers the layers above the source's own, none for layer 0, and fails if the ray turns
    // before reaching it.
    if (!mantle_down_to(m, w, p, s.layer, &leg)) return false;
    const Layer &ly = m.layers[s.layer];
    Path part = layer_path(p, ly.eta_top[w], s.eta[w], ly.r_top, s.r, ly.inv_k[w], ly.flat[w]);
    sum.dist += b.sigma * (leg.dist + part.dist);
    sum.tau += b.sigma * (leg.tau + part.tau);
    *out = sum;
    return true;
}

}  // namespace lg_geo
