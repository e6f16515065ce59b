// The tau-p tables: the grid of ray parameters, every ray leg sampled on it,
// the surface-to-source sums that correct a branch for the source depth,
// and the one-time build of the whole set, shared by all threads.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "geo/p_geo.h"

namespace lg_geo {

namespace {

// Spacing of the uniform part of the grid.  Between two samples the time
// curve lies within the tangents at their ends, so the interpolation error
// is below (distance step) x (p step) / 4: 0.01 s/degree keeps it to a few
// milliseconds wherever the branches are sampled.
constexpr double kStepPerDegree = 0.01;
constexpr double kRadPerDeg = 3.14159265358979323846 / 180.0;
constexpr double kMaxSourceDepth = 800.0;  // km
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ray parameters where branches begin and end: eta on both sides of
// every discontinuity of the crust and mantle, at the surface, at both sides
// of the core boundaries, and 0.
std::vector<double> critical_values(const EarthModel &m) {
    std::vector<double> v{0.0};
    for (int w = 0; w < 2; w++) {
        v.push_back(m.layers[0].eta_top[w]);
        for (int l = 1; l < m.outer_core; l++) {
            if (m.discontinuity(l, static_cast<Wave>(w))) {
                v.push_back(m.layers[l - 1].eta_bot[w]);
                v.push_back(m.layers[l].eta_top[w]);
            }
        }
        v.push_back(m.layers[m.outer_core - 1].eta_bot[w]);
    }
    v.push_back(m.layers[m.outer_core].eta_top[kP]);
    v.push_back(m.layers[m.inner_core - 1].eta_bot[kP]);
    v.push_back(m.layers[m.inner_core].eta_top[kP]);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

std::vector<double> make_grid(const EarthModel &m) {
    std::vector<double> crit = critical_values(m);
    double top = crit.back();
    double step = kStepPerDegree / kRadPerDeg;
    std::vector<double> p = crit;
    for (double x = step; x < top; x += step) {
        // A uniform point next to a critical one adds nothing but a
        // near-empty interval.
        auto it = std::lower_bound(crit.begin(), crit.end(), x);
        bool near = (it != crit.end() && *it - x < step * 0.01) || (it != crit.begin() && x - *(it - 1) < step * 0.01);
        if (!near) p.push_back(x);
    }
    std::sort(p.begin(), p.end());
    return p;
}

inline void end_terms(double p, double u, double *f, double *s) {
    if (u <= p) {
        *f = 0;
        *s = 0;
        return;
    }
    *f = std::acos(p / u);
    *s = std::sqrt((u - p) * (u + p));
}

}  // namespace

bool build_grid(Tables *t, GridLegs *g) {
    const EarthModel &m = t->model;
    t->p = make_grid(m);
    t->np = static_cast<int>(t->p.size());
    const size_t np = t->p.size();
    const int oc = m.outer_core;
    g->reflector.assign(oc, -1);
    size_t nrefl = 0;
    for (int l = 1; l < oc; l++) {
        if (m.discontinuity(l, kP) || m.discontinuity(l, kS)) g->reflector[l] = static_cast<int>(nrefl++);
    }
    for (int w = 0; w < 2; w++) {
        t->cdist[w].assign(np * t->nsrc, kNaN);
        t->ctau[w].assign(np * t->nsrc, kNaN);
        g->turn[w].assign(np, Path{});
        g->to_cmb[w].assign(np, Path{});
        g->to_layer[w].assign(np * nrefl, Path{});
        g->has_turn[w].assign(np, 0);
        g->has_cmb[w].assign(np, 0);
        g->has_layer[w].assign(np * nrefl, 0);
    }
    g->core_turn.assign(np, Path{});
    g->core_icb.assign(np, Path{});
    g->inner_turn.assign(np, Path{});
    g->has_core_turn.assign(np, 0);
    g->has_core_icb.assign(np, 0);
    g->has_inner.assign(np, 0);

    for (size_t i = 0; i < np; i++) {
        const double p = t->p[i];
        for (int w = 0; w < 2; w++) {
            // One descent from the surface records the sums at every layer
            // top on the way, then the turning point or the core.
            Path path;
            bool down = true;
            for (int l = 0; l < oc && down; l++) {
                const Layer &ly = m.layers[l];
                const double ua = ly.eta_top[w];
                if (g->reflector[l] >= 0) {
                    g->to_layer[w][g->reflector[l] * np + i] = path;
                    g->has_layer[w][g->reflector[l] * np + i] = 1;
                }
                if (l < t->nsrc && p <= ua) {
                    size_t k = l * np + i;
                    if (ly.flat[w]) {
                        t->cdist[w][k] = path.dist;
                        t->ctau[w][k] = path.tau;
                    } else {
                        double f, s;
                        end_terms(p, ua, &f, &s);
                        t->cdist[w][k] = path.dist + f * ly.inv_k[w];
                        t->ctau[w][k] = path.tau + (s - p * f) * ly.inv_k[w];
                    }
                }
                if (p > ua) {  // totally reflected at this layer's top
                    g->turn[w][i] = path;
                    g->has_turn[w][i] = 1;
                    down = false;
                    break;
                }
                Path leg = layer_path(p, ua, ly.eta_bot[w], ly.r_top, ly.r_bot, ly.inv_k[w], ly.flat[w]);
                path.dist += leg.dist;
                path.tau += leg.tau;
                if (p > ly.eta_bot[w]) {
                    g->turn[w][i] = path;
                    g->has_turn[w][i] = 1;
                    down = false;
                }
            }
            if (down) {
                g->to_cmb[w][i] = path;
                g->has_cmb[w][i] = 1;
                if (p >= m.layers[oc - 1].eta_bot[w]) {  // grazing the core
                    g->turn[w][i] = path;
                    g->has_turn[w][i] = 1;
                }
            }
        }
        Path leg;
        if (outer_core_leg(m, p, false, &leg)) {
            g->core_turn[i] = leg;
            g->has_core_turn[i] = 1;
        }
        if (outer_core_leg(m, p, true, &leg)) {
            g->core_icb[i] = leg;
            g->has_core_icb[i] = 1;
        }
        if (inner_core_turn(m, p, &leg)) {
            g->inner_turn[i] = leg;
            g->has_inner[i] = 1;
        }
    }
    return true;
}

namespace {

bool build_all(Tables *t, std::string *why) {
    std::string_view text = embedded_text("earth-models/iasp91.nd");
    if (text.empty()) {
        *why = "the earth model earth-models/iasp91.nd is not compiled into the library";
        return false;
    }
    if (!parse_nd_model(text, &t->model, why)) {
        *why = "earth-models/iasp91.nd: " + *why;
        return false;
    }
    t->max_depth = kMaxSourceDepth;
    if (t->model.layer_of_depth(t->max_depth) >= t->model.outer_core) {
        *why = "the mantle of the earth model is shallower than the deepest source";
        return false;
    }
    t->nsrc = t->model.layer_of_depth(t->max_depth) + 1;
    GridLegs legs;
    if (!build_grid(t, &legs)) {
        *why = "the ray parameter grid could not be built";
        return false;
    }
    if (!build_phases(t, legs, why)) return false;
    build_depth_bounds(t);
    return true;
}

}  // namespace

const Tables *tables(std::string *why) {
    static std::once_flag once;
    static const Tables *built = nullptr;  // never freed: other threads may still read it at exit
    static std::string *failure = nullptr;
    std::call_once(once, [] {
        auto *t = new Tables;
        std::string reason;
        if (build_all(t, &reason)) {
            built = t;
        } else {
            delete t;
            failure = new std::string(reason);
        }
    });
    if (!built && why) *why = failure ? *failure : std::string();
    return built;
}

}  // namespace lg_geo
