// The named phases and the branches they are made of: which ray legs each
// runs, over which ray parameters and for which sources, sampled on the
// grid for a source at the surface.
//
// Naming of the direct waves follows the usual observatory practice, with
// the layers of the model as the boundaries:
//   Pg, Sg  never leave the crust: upgoing from a crustal source, or turning
//           in the crust (including the wide-angle reflection from the
//           discontinuity inside it);
//   Pn, Sn  bottom in the uppermost mantle, between the Moho and the
//           discontinuity near 410 km, or go up from a source there;
//   P, S    bottom deeper in the mantle (the reflections from the 410 and
//           660 km discontinuities that join the branches included), or go up
//           from a source below 410 km.
// The Moho reflection belongs to none of them.  pP, sP, sS, PP and SS have
// their mantle legs bottom anywhere between the Moho and the core.
//
// Pdiff and Sdiff run from the distance where P and S graze the core out to
// 120 degrees.  The model would carry them round to 180 degrees, always ahead
// of PKP, but their energy dies away with the diffracted arc and beyond about
// 20 degrees of it the first P read is PKP: the cut makes the first P what is
// observed (and ends the first S there).
#include <algorithm>
#include <cmath>

#include "geo/p_geo.h"

namespace lg_geo {

namespace {

constexpr double kMaxDiffracted = 120.0 * (3.14159265358979323846 / 180.0);  // as the queries convert

struct PhaseRecipe {
    std::vector<LegTerm> legs;
    Wave src_wave = kP;
    int sigma = -1;
    int src_lo = 0, src_hi = 0;
    double p_lo = 0, p_hi = 0;
    bool diffracted = false;
    double max_dist = 0;
    bool upgoing = false;
    int accept = 0;
};

class Builder {
  public:
    Builder(Tables *t, const GridLegs &g) : t_(t), g_(g), m_(t->model) {}

    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }

    int add(const PhaseRecipe &s, const char *phase);
    std::vector<int> direct(Wave w, int la, int lb, bool top_reflection, const char *phase);
    std::vector<int> mantle(Wave leg, int count, Wave src, int sigma, const char *phase);
    void phase(const char *name, std::vector<int> branches) { t_->phases.push_back({name, std::move(branches)}); }

    int l410 = -1;

  private:
    int index_of(double p) const {
        auto it = std::lower_bound(t_->p.begin(), t_->p.end(), p);
        if (it == t_->p.end() || *it != p) return -1;
        return static_cast<int>(it - t_->p.begin());
    }
    bool leg_value(const LegTerm &l, int i, Path *out) const;
    void fail(const std::string &why) {
        if (error_.empty()) error_ = why;
    }

    Tables *t_;
    const GridLegs &g_;
    const EarthModel &m_;
    std::string error_;
};

bool Builder::leg_value(const LegTerm &l, int i, Path *out) const {
    const size_t np = t_->p.size();
    switch (l.kind) {
    case kTurn:
        *out = g_.turn[l.wave][i];
        return g_.has_turn[l.wave][i];
    case kToLayer: {
        int r = g_.reflector[l.layer];
        if (r < 0) return false;
        *out = g_.to_layer[l.wave][r * np + i];
        return g_.has_layer[l.wave][r * np + i];
    }
    case kToCmb:
        *out = g_.to_cmb[l.wave][i];
        return g_.has_cmb[l.wave][i];
    case kCoreTurn:
        *out = g_.core_turn[i];
        return g_.has_core_turn[i];
    case kCoreToIcb:
        *out = g_.core_icb[i];
        return g_.has_core_icb[i];
    case kInnerTurn:
        *out = g_.inner_turn[i];
        return g_.has_inner[i];
    }
    return false;
}

int Builder::add(const PhaseRecipe &s, const char *phase) {
    Branch b;
    b.legs = s.legs;
    b.src_wave = s.src_wave;
    b.sigma = s.sigma;
    b.src_lo = s.src_lo;
    b.src_hi = std::min(s.src_hi, t_->nsrc);
    b.p_lo = s.p_lo;
    b.p_hi = s.p_hi;
    b.diffracted = s.diffracted;
    b.max_dist = s.max_dist;
    b.upgoing = s.upgoing;
    b.accept = s.accept;
    b.i0 = index_of(s.p_lo);
    b.i1 = index_of(s.p_hi);
    if (b.i0 < 0 || b.i1 < b.i0) {
        fail(std::string(phase) + ": a branch end is not on the ray parameter grid");
        return -1;
    }
    bool fixed = true;  // no leg turns: every leg's distance grows with p
    for (const LegTerm &l : b.legs) fixed = fixed && (l.kind == kToLayer || l.kind == kToCmb || l.kind == kCoreToIcb);
    for (int i = b.i0; i <= b.i1; i++) {
        Path sum;
        for (const LegTerm &l : b.legs) {
            Path v;
            if (!leg_value(l, i, &v)) {
                fail(std::string(phase) + ": a ray of the branch does not run the path it names");
                return -1;
            }
            sum.dist += l.count * v.dist;
            sum.tau += l.count * v.tau;
        }
        b.a_dist.push_back(sum.dist);
        b.a_tau.push_back(sum.tau);
    }
    // The surface-to-source leg lengthens with p, so adding it keeps a
    // growing branch growing and cutting it off keeps a falling one falling.
    bool falls = true, grows = true;
    for (size_t i = 1; i < b.a_dist.size(); i++) {
        falls = falls && b.a_dist[i] <= b.a_dist[i - 1];
        grows = grows && b.a_dist[i] >= b.a_dist[i - 1];
    }
    if (b.upgoing || (fixed && !b.legs.empty()))
        b.order = kIncreasing;
    else if (b.sigma < 0 && falls)
        b.order = kDecreasing;
    else if (b.sigma > 0 && grows)
        b.order = kIncreasing;
    else
        b.order = kGeneral;
    if (b.diffracted) b.order = kIncreasing;
    t_->branches.push_back(std::move(b));
    return static_cast<int>(t_->branches.size()) - 1;
}

// The branches of a direct wave of type w bottoming in layers [la, lb),
// with the reflection from the top of la when asked, and the upgoing rays
// from sources in those layers.
std::vector<int> Builder::direct(Wave w, int la, int lb, bool top_reflection, const char *phase) {
    std::vector<int> out;
    PhaseRecipe up;
    up.src_wave = w;
    up.sigma = +1;
    up.upgoing = true;
    up.src_lo = la;
    up.src_hi = lb;
    up.p_lo = 0;
    up.p_hi = m_.layers[0].eta_top[w];
    if (la < lb) out.push_back(add(up, phase));
    int za = la;
    for (int l = la; l <= lb; l++) {
        bool cut = l == lb || (l > la && m_.discontinuity(l, w));
        if (!cut) continue;
        if (za < l) {
            PhaseRecipe s;
            s.legs = {{kTurn, w, 2}};
            s.src_wave = w;
            s.src_hi = t_->nsrc;
            s.p_lo = m_.layers[l - 1].eta_bot[w];
            s.p_hi = m_.layers[za].eta_top[w];
            out.push_back(add(s, phase));
        }
        if (l < lb) {
            PhaseRecipe r;
            r.legs = {{kToLayer, w, 2, l}};
            r.src_wave = w;
            r.src_hi = l;
            r.p_lo = m_.layers[l].eta_top[w];
            r.p_hi = m_.layers[l - 1].eta_bot[w];
            out.push_back(add(r, phase));
        }
        za = l;
    }
    if (top_reflection && la > 0 && m_.discontinuity(la, w)) {
        PhaseRecipe r;
        r.legs = {{kToLayer, w, 2, la}};
        r.src_wave = w;
        r.src_hi = la;
        r.p_lo = m_.layers[la].eta_top[w];
        r.p_hi = m_.layers[la - 1].eta_bot[w];
        out.push_back(add(r, phase));
    }
    return out;
}

// Mantle legs of wave `leg`, `count` of them, bottoming anywhere between the
// Moho and the core (reflections from the discontinuities between
// included), behind a source leg of wave src leaving up (sigma +1) or down.
std::vector<int> Builder::mantle(Wave leg, int count, Wave src, int sigma, const char *phase) {
    std::vector<int> out;
    const int la = m_.moho, lb = m_.outer_core;
    int za = la;
    for (int l = la + 1; l <= lb; l++) {
        bool cut = l == lb || m_.discontinuity(l, leg);
        if (!cut) continue;
        PhaseRecipe s;
        s.legs = {{kTurn, leg, count}};
        s.src_wave = src;
        s.sigma = sigma;
        s.src_hi = t_->nsrc;
        s.p_lo = m_.layers[l - 1].eta_bot[leg];
        s.p_hi = m_.layers[za].eta_top[leg];
        out.push_back(add(s, phase));
        if (l < lb) {
            PhaseRecipe r = s;
            r.legs = {{kToLayer, leg, count, l}};
            if (sigma < 0) r.src_hi = l;  // the first leg is reflected below the source
            r.p_lo = m_.layers[l].eta_top[leg];
            r.p_hi = m_.layers[l - 1].eta_bot[leg];
            out.push_back(add(r, phase));
        }
        za = l;
    }
    return out;
}

std::vector<int> join(std::initializer_list<std::vector<int>> lists) {
    std::vector<int> out;
    for (const auto &l : lists) out.insert(out.end(), l.begin(), l.end());
    return out;
}

}  // namespace

bool build_phases(Tables *t, const GridLegs &g, std::string *why) {
    const EarthModel &m = t->model;
    Builder b(t, g);
    // The discontinuity near 410 km ends the uppermost mantle.
    double best = 1e30;
    for (int l = m.moho + 1; l < m.outer_core; l++) {
        double d = std::fabs(m.layers[l].depth_top - 410.0);
        if (m.discontinuity(l, kP) && d < 100.0 && d < best) {
            best = d;
            b.l410 = l;
        }
    }
    if (b.l410 < 0) b.l410 = m.moho;
    const int oc = m.outer_core, ic = m.inner_core, ns = t->nsrc;
    const double eta_cmb[2] = {m.layers[oc - 1].eta_bot[kP], m.layers[oc - 1].eta_bot[kS]};
    const double k_cmb = m.layers[oc].eta_top[kP];      // P in the core at its top
    const double k_icb = m.layers[ic - 1].eta_bot[kP];  // ... above the inner core
    const double i_icb = m.layers[ic].eta_top[kP];      // ... inside it

    std::vector<int> dir[2][3];
    const char *names[2][3] = {{"Pg", "Pn", "P"}, {"Sg", "Sn", "S"}};
    std::vector<int> diff[2];
    for (int w = 0; w < 2; w++) {
        Wave wv = static_cast<Wave>(w);
        dir[w][0] = b.direct(wv, 0, m.moho, false, names[w][0]);
        dir[w][1] = b.direct(wv, m.moho, b.l410, false, names[w][1]);
        dir[w][2] = b.direct(wv, b.l410, oc, true, names[w][2]);
        PhaseRecipe d;
        d.legs = {{kToCmb, wv, 2}};
        d.src_wave = wv;
        d.src_hi = ns;
        d.p_lo = d.p_hi = eta_cmb[w];
        d.diffracted = true;
        d.max_dist = kMaxDiffracted;
        diff[w] = {b.add(d, w == 0 ? "Pdiff" : "Sdiff")};
    }
    PhaseRecipe pcp;
    pcp.legs = {{kToCmb, kP, 2}};
    pcp.src_hi = ns;
    pcp.p_hi = eta_cmb[kP];
    PhaseRecipe scs = pcp;
    scs.legs = {{kToCmb, kS, 2}};
    scs.src_wave = kS;
    scs.p_hi = eta_cmb[kS];

    PhaseRecipe pkp;
    pkp.legs = {{kToCmb, kP, 2}, {kCoreTurn, kP, 2}};
    pkp.src_hi = ns;
    pkp.p_lo = k_icb;
    pkp.p_hi = std::min(eta_cmb[kP], k_cmb);
    PhaseRecipe ab = pkp, bc = pkp;
    ab.accept = +1;  // from the caustic B out to A, distance grows with p
    bc.accept = -1;
    PhaseRecipe pkikp = pkp;
    pkikp.legs = {{kToCmb, kP, 2}, {kCoreToIcb, kP, 2}, {kInnerTurn, kP, 2}};
    pkikp.p_lo = 0;
    pkikp.p_hi = i_icb;
    PhaseRecipe pkikp_reflected = pkp;
    pkikp_reflected.legs = {{kToCmb, kP, 2}, {kCoreToIcb, kP, 2}};
    pkikp_reflected.p_lo = 0;
    pkikp_reflected.p_hi = k_icb;
    PhaseRecipe sks = pkp;
    sks.legs = {{kToCmb, kS, 2}, {kCoreTurn, kP, 2}};
    sks.src_wave = kS;
    sks.p_hi = std::min(eta_cmb[kS], k_cmb);

    std::vector<int> v_pkpab = {b.add(ab, "PKPab")}, v_pkpbc = {b.add(bc, "PKPbc")};
    std::vector<int> v_pkp = {b.add(pkp, "PKP")};  // both, for the first P
    std::vector<int> v_pkpdf = {b.add(pkikp, "PKPdf")}, v_pkikp = {b.add(pkikp_reflected, "PKiKP")};

    b.phase("P", dir[kP][2]);
    b.phase("Pg", dir[kP][0]);
    b.phase("Pn", dir[kP][1]);
    b.phase("Pdiff", diff[kP]);
    b.phase("PKPab", v_pkpab);
    b.phase("PKPbc", v_pkpbc);
    b.phase("PKPdf", v_pkpdf);
    b.phase("PKIKP", v_pkpdf);
    b.phase("PKiKP", v_pkikp);
    b.phase("PcP", {b.add(pcp, "PcP")});
    b.phase("pP", b.mantle(kP, 2, kP, +1, "pP"));
    b.phase("sP", b.mantle(kP, 2, kS, +1, "sP"));
    b.phase("PP", b.mantle(kP, 4, kP, -1, "PP"));
    b.phase("S", dir[kS][2]);
    b.phase("Sg", dir[kS][0]);
    b.phase("Sn", dir[kS][1]);
    b.phase("Sdiff", diff[kS]);
    b.phase("SKS", {b.add(sks, "SKS")});
    b.phase("ScS", {b.add(scs, "ScS")});
    b.phase("sS", b.mantle(kS, 2, kS, +1, "sS"));
    b.phase("SS", b.mantle(kS, 4, kS, -1, "SS"));
    // PKiKP never arrives first: where it exists PKPdf or Pdiff is earlier.
    t->first_p = join({dir[kP][0], dir[kP][1], dir[kP][2], diff[kP], v_pkp, v_pkpdf});
    t->first_s = join({dir[kS][0], dir[kS][1], dir[kS][2], diff[kS]});
    if (b.failed()) {
        *why = b.error();
        return false;
    }
    return true;
}

const Phase *find_phase(const Tables &t, std::string_view name) {
    for (const Phase &p : t.phases)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace lg_geo
