// The radial earth model: reading a model in the .nd layout into layers
// with power-law velocities between its depth nodes, and the lookups that
// place a source in it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "geo/p_geo.h"

namespace lg_geo {

namespace {

struct Node {
    double depth, v[2];
    Shell shell;
};

// Fits v = v_top (r / r_top)^b for wave w and derives eta's exponent.
void fit_wave(Layer *l, int w) {
    double vt = l->v_top[w], vb = l->v_bot[w];
    if (vt <= 0 || vb <= 0) {  // a fluid for S: the wave does not travel here
        l->v_top[w] = l->v_bot[w] = 0;
        l->eta_top[w] = l->eta_bot[w] = 0;
        l->k[w] = l->inv_k[w] = 1;
        return;
    }
    double b = 0;
    if (l->r_bot > 0) {
        b = std::log(vb / vt) / std::log(l->r_bot / l->r_top);
    } else {
        // The layer at the centre: no power law reaches r = 0 with a finite
        // velocity, and the model is uniform there to a few parts in 10^5.
        l->v_bot[w] = vt;
    }
    l->k[w] = 1 - b;
    l->flat[w] = std::fabs(l->k[w]) < 1e-9;
    l->inv_k[w] = l->flat[w] ? 0 : 1 / l->k[w];
    l->eta_top[w] = l->r_top / vt;
    l->eta_bot[w] = l->r_bot > 0 ? l->r_top / vt * std::pow(l->r_bot / l->r_top, l->k[w]) : 0;
}

bool bad(std::string *why, const std::string &text) {
    if (why) *why = text;
    return false;
}

}  // namespace

bool parse_nd_model(std::string_view text, EarthModel *model, std::string *why) {
    std::vector<Node> nodes;
    Shell shell = kMantle;
    bool seen_mantle = false;
    int moho_node = -1, oc_node = -1, ic_node = -1;
    std::string line;
    size_t pos = 0;
    int lineno = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line.assign(text.substr(pos, end - pos));
        pos = end + 1;
        lineno++;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        std::string word = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        if (word == "mantle") {
            seen_mantle = true;
            moho_node = static_cast<int>(nodes.size());
            continue;
        }
        if (word == "outer-core") {
            shell = kOuterCore;
            oc_node = static_cast<int>(nodes.size());
            continue;
        }
        if (word == "inner-core") {
            shell = kInnerCore;
            ic_node = static_cast<int>(nodes.size());
            continue;
        }
        const char *s = line.c_str();
        char *e = nullptr;
        double vals[3];
        for (double &v : vals) {
            v = std::strtod(s, &e);
            if (e == s) return bad(why, "line " + std::to_string(lineno) + ": expected depth, vp and vs");
            s = e;
        }
        if (!std::isfinite(vals[0]) || !std::isfinite(vals[1]) || !std::isfinite(vals[2]) || vals[1] <= 0 ||
            vals[2] < 0)
            return bad(why, "line " + std::to_string(lineno) + ": bad values");
        if (!nodes.empty() && vals[0] < nodes.back().depth)
            return bad(why, "line " + std::to_string(lineno) + ": depths must not decrease");
        nodes.push_back({vals[0], {vals[1], vals[2]}, shell});
    }
    if (nodes.size() < 2 || nodes.front().depth != 0) return bad(why, "the model must start at depth 0");
    if (!seen_mantle || oc_node < 0 || ic_node < 0)
        return bad(why, "the model must name the mantle, outer-core and inner-core boundaries");

    EarthModel m;
    m.radius = nodes.back().depth;
    for (size_t i = 0; i + 1 < nodes.size(); i++) {
        const Node &a = nodes[i], &b = nodes[i + 1];
        if (b.depth == a.depth) continue;  // a boundary, or a node given twice
        Layer l;
        l.depth_top = a.depth;
        l.depth_bot = b.depth;
        l.r_top = m.radius - a.depth;
        l.r_bot = m.radius - b.depth;
        l.shell = b.shell;
        for (int w = 0; w < 2; w++) {
            l.v_top[w] = a.v[w];
            l.v_bot[w] = b.v[w];
        }
        // A label sits between the two nodes of its boundary, so the first
        // layer whose top node follows it is the first layer below.
        int idx = static_cast<int>(m.layers.size());
        if (m.moho < 0 && static_cast<int>(i) >= moho_node) m.moho = idx;
        if (m.outer_core < 0 && static_cast<int>(i) >= oc_node) m.outer_core = idx;
        if (m.inner_core < 0 && static_cast<int>(i) >= ic_node) m.inner_core = idx;
        m.layers.push_back(l);
    }
    if (m.moho <= 0 || m.outer_core <= m.moho || m.inner_core <= m.outer_core)
        return bad(why, "the named boundaries are out of order");
    for (Layer &l : m.layers) {
        fit_wave(&l, kP);
        fit_wave(&l, kS);
    }
    // Where the velocity runs on across a node, the power law of the layer
    // above reaches the node's eta only to rounding; take the node's own
    // value, so that a ray with exactly that p (the one leaving a source on
    // the node horizontally) passes the layers above instead of turning.
    for (size_t i = 1; i < m.layers.size(); i++) {
        for (int w = 0; w < 2; w++) {
            if (m.layers[i].shell == m.layers[i - 1].shell && !m.discontinuity(static_cast<int>(i), static_cast<Wave>(w)))
                m.layers[i - 1].eta_bot[w] = m.layers[i].eta_top[w];
        }
    }
    // The ray tables assume eta falls with depth inside every crust and
    // mantle layer (no low-velocity zone) and that S travels there.
    for (int i = 0; i < m.outer_core; i++) {
        const Layer &l = m.layers[i];
        if (l.v_top[kS] <= 0 || l.k[kP] <= 0 || l.k[kS] <= 0)
            return bad(why, "a low-velocity or fluid layer above the core at depth " + std::to_string(l.depth_top));
    }
    for (int i = m.outer_core; i < static_cast<int>(m.layers.size()); i++) {
        if (m.layers[i].k[kP] <= 0) return bad(why, "a low-velocity layer in the core");
    }
    *model = std::move(m);
    return true;
}

int EarthModel::layer_of_depth(double depth) const {
    // The first layer whose top lies below depth, minus one: a boundary
    // depth therefore falls in the layer under it.
    auto it = std::upper_bound(layers.begin(), layers.end(), depth,
                               [](double d, const Layer &l) { return d < l.depth_top; });
    return static_cast<int>(it - layers.begin()) - 1;
}

double EarthModel::eta_at(int li, Wave w, double depth) const {
    const Layer &l = layers[li];
    if (l.eta_top[w] <= 0) return 0;
    if (l.flat[w]) return l.eta_top[w];
    double r = radius - depth;
    return l.eta_top[w] * std::pow(r / l.r_top, l.k[w]);
}

bool EarthModel::discontinuity(int l, Wave w) const {
    double above = layers[l - 1].eta_bot[w], below = layers[l].eta_top[w];
    return std::fabs(above - below) > 1e-9 * std::max(above, below);
}

}  // namespace lg_geo
