// Depth intervals for sources and, for every branch in each of them, bounds
// on the distances it can reach, so that a query looks only at the samples
// that can hold its distance.
//
// At a fixed ray parameter a branch's distance moves monotonically with
// source depth (the surface-to-source leg only grows), so the values at the
// two ends of an interval bound every depth between them.  The samples that
// stop being valid inside the interval, and the ray that leaves the source
// horizontally, move with the source; their bounds come from sampling the
// interval, with a margin.
#include <algorithm>
#include <cmath>
#include <limits>

#include "geo/p_geo.h"

namespace lg_geo {

namespace {

constexpr double kPieceKm = 25.0;  // longest depth interval
constexpr int kEndSamples = 9;     // depths sampled for the horizontal ray

struct Hull {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void add(const Hull &h) {
        lo = std::min(lo, h.lo);
        hi = std::max(hi, h.hi);
    }
    bool empty() const { return lo > hi; }
};

float down(double v) { return std::nextafter(static_cast<float>(v), -std::numeric_limits<float>::infinity()); }
float up(double v) { return std::nextafter(static_cast<float>(v), std::numeric_limits<float>::infinity()); }

void set(const Hull &h, float *lo, float *hi) {
    if (h.empty()) {
        *lo = 1;
        *hi = -1;
    } else {
        *lo = down(h.lo);
        *hi = up(h.hi);
    }
}

void bound_branch(const Tables &t, Branch *b, int j, const DepthInterval &iv) {
    DepthBounds &db = b->bounds[j];
    db.block0 = static_cast<int>(b->blocks.size() / 2);
    if (iv.layer < b->src_lo || iv.layer >= b->src_hi) return;
    const Source sa = source_in_layer(t, iv.layer, iv.depth_a);
    const Source sb = source_in_layer(t, iv.layer, iv.depth_b);
    const Wave w = b->src_wave;
    if (sa.eta[w] < b->p_lo) return;  // no ray of the branch leaves these sources
    const int ia = std::min(b->i1, sa.gidx[w]);
    const int ib = std::min(b->i1, sb.gidx[w]);
    db.ib = ib;
    Hull all;
    if (b->diffracted) {
        all.add(sample_dist(t, *b, sa, b->i0));
        if (ib >= b->i0) all.add(sample_dist(t, *b, sb, b->i0));
        all.add(b->max_dist);
        set(all, &db.lo, &db.hi);
        return;
    }
    // Samples valid throughout.
    if (ib >= b->i0) {
        if (b->order == kGeneral) {
            for (int s0 = b->i0; s0 < ib; s0 += kBlock) {
                int s1 = std::min(s0 + kBlock, ib);
                Hull h;
                for (int i = s0; i <= s1; i++) {
                    h.add(sample_dist(t, *b, sa, i));
                    h.add(sample_dist(t, *b, sb, i));
                }
                float lo, hi;
                set(h, &lo, &hi);
                b->blocks.push_back(lo);
                b->blocks.push_back(hi);
                db.nblocks++;
                all.add(h);
            }
        } else {
            for (int i : {b->i0, ib}) {
                all.add(sample_dist(t, *b, sa, i));
                all.add(sample_dist(t, *b, sb, i));
            }
        }
    }
    // The tail: samples after ib, the horizontal ray, and the pair that joins them to ib.
    Hull tail;
    if (ib >= b->i0) {
        tail.add(sample_dist(t, *b, sa, ib));
        tail.add(sample_dist(t, *b, sb, ib));
    }
    for (int i = std::max(ib + 1, b->i0); i <= ia; i++) tail.add(sample_dist(t, *b, sa, i));
    if (sb.eta[w] < b->p_hi) {
        Hull end;
        for (int k = 0; k < kEndSamples; k++) {
            double d = iv.depth_a + (iv.depth_b - iv.depth_a) * k / (kEndSamples - 1);
            Source s = source_in_layer(t, iv.layer, d);
            double p = s.eta[w];
            Path path;
            if (p >= b->p_lo && p <= b->p_hi && exact_path(t, *b, s, p, &path)) end.add(path.dist);
        }
        if (!end.empty()) {
            double margin = 0.25 * (end.hi - end.lo) + 1e-5;
            end.lo -= margin;
            end.hi += margin;
            tail.add(end);
        }
    }
    all.add(tail);
    set(tail, &db.tail_lo, &db.tail_hi);
    set(all, &db.lo, &db.hi);
}

}  // namespace

void build_depth_bounds(Tables *t) {
    const EarthModel &m = t->model;
    t->intervals.clear();
    t->interval0.assign(t->nsrc + 1, 0);
    t->piece.assign(t->nsrc, 0);
    for (int l = 0; l < t->nsrc; l++) {
        t->interval0[l] = static_cast<int>(t->intervals.size());
        double top = m.layers[l].depth_top, bot = std::min(m.layers[l].depth_bot, t->max_depth);
        int n = std::max(1, static_cast<int>(std::ceil((bot - top) / kPieceKm - 1e-9)));
        t->piece[l] = (bot - top) / n;
        for (int k = 0; k < n; k++) {
            double a = top + t->piece[l] * k, b = k + 1 == n ? bot : top + t->piece[l] * (k + 1);
            t->intervals.push_back({l, a, b});
        }
    }
    t->interval0[t->nsrc] = static_cast<int>(t->intervals.size());
    for (Branch &b : t->branches) {
        b.bounds.assign(t->intervals.size(), DepthBounds{});
        b.blocks.clear();
        for (size_t j = 0; j < t->intervals.size(); j++) bound_branch(*t, &b, static_cast<int>(j), t->intervals[j]);
    }
}

}  // namespace lg_geo
