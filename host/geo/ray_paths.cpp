// Ray integrals on the spherical earth: distance and tau of a ray across one
// layer in closed form, and the legs that phases are made of (crust and
// mantle from the surface, outer core, inner core).
//
// With eta = r / v = eta_top (r / r_top)^k, substituting u = eta turns
//   dist = int p / (r sqrt(eta^2 - p^2)) dr   into  acos(p / u) / k
//   tau  = int sqrt(eta^2 - p^2) / r dr       into  (sqrt(u^2 - p^2) - p acos(p / u)) / k
// between the two ends, and both terms vanish at a turning point (u = p).
#include <cmath>

#include "geo/p_geo.h"

namespace lg_geo {

namespace {

inline void end_terms(double p, double u, double *f, double *s) {
    if (u <= p) {
        *f = 0;
        *s = 0;
        return;
    }
    *f = std::acos(p / u);
    *s = std::sqrt((u - p) * (u + p));
}

inline void add(Path *to, const Path &leg) {
    to->dist += leg.dist;
    to->tau += leg.tau;
}

}  // namespace

Path layer_path(double p, double ua, double ub, double ra, double rb, double inv_k, bool flat) {
    Path out;
    if (flat) {
        // eta constant: the substitution above degenerates, integrate in r.
        if (p >= ua) return out;
        double s = std::sqrt((ua - p) * (ua + p));
        double l = std::log(ra / rb);
        out.dist = p * l / s;
        out.tau = s * l;
        return out;
    }
    double fa, sa, fb, sb;
    end_terms(p, ua, &fa, &sa);
    end_terms(p, ub, &fb, &sb);
    out.dist = (fa - fb) * inv_k;
    out.tau = (sa - sb) * inv_k - p * out.dist;
    return out;
}

static Path whole_layer(const Layer &l, Wave w, double p) {
    return layer_path(p, l.eta_top[w], l.eta_bot[w], l.r_top, l.r_bot, l.inv_k[w], l.flat[w]);
}

bool mantle_down_to(const EarthModel &m, Wave w, double p, int to, Path *out) {
    Path path;
    for (int i = 0; i < to; i++) {
        const Layer &l = m.layers[i];
        if (p > l.eta_top[w]) return false;
        add(&path, whole_layer(l, w, p));
        if (p > l.eta_bot[w]) return false;  // turned inside the layer
    }
    *out = path;
    return true;
}

bool mantle_turn(const EarthModel &m, Wave w, double p, Path *out) {
    Path path;
    for (int i = 0; i < m.outer_core; i++) {
        const Layer &l = m.layers[i];
        if (p > l.eta_top[w]) {  // totally reflected at the top of this layer
            *out = path;
            return true;
        }
        add(&path, whole_layer(l, w, p));
        if (p > l.eta_bot[w]) {
            *out = path;
            return true;
        }
    }
    // A ray grazing the core counts as turning on its surface.
    *out = path;
    return p >= m.layers[m.outer_core - 1].eta_bot[w];
}

bool outer_core_leg(const EarthModel &m, double p, bool to_icb, Path *out) {
    Path path;
    if (p > m.layers[m.outer_core].eta_top[kP]) return false;
    for (int i = m.outer_core; i < m.inner_core; i++) {
        const Layer &l = m.layers[i];
        add(&path, whole_layer(l, kP, p));
        if (p > l.eta_bot[kP]) {
            if (to_icb) return false;
            *out = path;
            return true;
        }
    }
    *out = path;
    return to_icb || p >= m.layers[m.inner_core - 1].eta_bot[kP];
}

bool inner_core_turn(const EarthModel &m, double p, Path *out) {
    Path path;
    if (p > m.layers[m.inner_core].eta_top[kP]) return false;
    for (size_t i = m.inner_core; i < m.layers.size(); i++) {
        const Layer &l = m.layers[i];
        add(&path, whole_layer(l, kP, p));
        if (p > l.eta_bot[kP]) break;
    }
    *out = path;  // p = 0 runs through the centre
    return true;
}

}  // namespace lg_geo
