// What the geophysical helpers share: the radial earth model, the ray
// integrals across its layers, the tau-p tables sampled from it at first use,
// the phase branches built on them, and the data texts compiled into the
// library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lg_geo {

// The files of data/ compiled in at build time, by their path under data/
// ("earth-models/iasp91.nd"); empty when there is no such file.
std::string_view embedded_text(std::string_view name);

// ---------------------------------------------------------------------
// The earth model.  Between two depth nodes of the model file a layer's
// velocity follows v = v_top (r / r_top)^b, which passes through both nodes
// and makes every ray integral below exact in closed form.

enum Wave { kP = 0, kS = 1 };
enum Shell { kMantle = 0, kOuterCore = 1, kInnerCore = 2 };  // kMantle holds the crust too

struct Layer {
    double depth_top = 0, depth_bot = 0;  // km
    double r_top = 0, r_bot = 0;          // km from the centre, r_top > r_bot
    double v_top[2] = {0, 0}, v_bot[2] = {0, 0};  // km/s, 0 where the wave does not travel
    double k[2] = {1, 1};  // eta = r / v varies as eta_top (r / r_top)^k across the layer
    double inv_k[2] = {1, 1};
    bool flat[2] = {false, false};  // k so near 0 that eta is taken as constant
    double eta_top[2] = {0, 0}, eta_bot[2] = {0, 0};  // s/radian; 0 where the wave does not travel
    Shell shell = kMantle;
};

struct EarthModel {
    double radius = 0;
    std::vector<Layer> layers;
    int moho = -1;        // first layer of the mantle
    int outer_core = -1;  // first layer of the outer core
    int inner_core = -1;  // first layer of the inner core

    // The layer that holds a source at depth: a depth on a boundary lies in
    // the layer below it.  Depth must lie in [0, radius).
    int layer_of_depth(double depth) const;
    // eta = r / v of wave w at depth inside layer l (0 where w does not travel).
    double eta_at(int l, Wave w, double depth) const;
    // Whether wave w's velocity jumps at the top of layer l (l >= 1); nodes
    // repeated with equal values are no discontinuity.
    bool discontinuity(int l, Wave w) const;
};

// Reads a model in the .nd layout (depth, vp, vs, density per line; a depth
// given twice is a discontinuity; "mantle", "outer-core" and "inner-core"
// name the boundaries below them).  False with the reason in *why.
bool parse_nd_model(std::string_view text, EarthModel *model, std::string *why);

// ---------------------------------------------------------------------
// Ray integrals, ray parameter p in s/radian.  A path holds the epicentral
// distance (radians) and tau = T - p * distance (s) of one leg.

struct Path {
    double dist = 0, tau = 0;
};

// One layer from radius ra (eta ua) down to rb (eta ub); when p > ub the ray
// turns inside and only the part above its turning point counts.
Path layer_path(double p, double ua, double ub, double ra, double rb, double inv_k, bool flat);

// Surface to the top of layer `to` through the crust and mantle (to may be
// outer_core, meaning the core-mantle boundary).  False when the ray turns
// or is reflected above it.
bool mantle_down_to(const EarthModel &m, Wave w, double p, int to, Path *out);
// Surface to the deepest point of a ray turning (or totally reflected) in
// the crust or mantle.  False when the ray reaches the core instead.
bool mantle_turn(const EarthModel &m, Wave w, double p, Path *out);
// P in the outer core from the core-mantle boundary: down to the turning
// point (to_icb false) or to the inner-core boundary (to_icb true).  False
// when the ray cannot enter or does not end as asked.
bool outer_core_leg(const EarthModel &m, double p, bool to_icb, Path *out);
// P in the inner core from its boundary down to the turning point.
bool inner_core_turn(const EarthModel &m, double p, Path *out);

// ---------------------------------------------------------------------
// Phase branches.  A branch is a stretch of ray parameters over which a
// phase keeps one path geometry.  For a source at depth h its distance and
// tau are  A(p) + sigma * (surface-to-source leg of wave src_wave),  where A
// is the same path for a source at the surface: sigma is -1 when the ray
// leaves the source downwards (that leg is cut off), +1 when it leaves
// upwards (the leg is added).

enum LegKind { kTurn, kToLayer, kToCmb, kCoreTurn, kCoreToIcb, kInnerTurn };

struct LegTerm {
    LegKind kind;
    Wave wave;
    int count;      // how many times the path runs this leg
    int layer = 0;  // kToLayer: the layer whose top reflects the ray
};

enum Order { kIncreasing, kDecreasing, kGeneral };  // distance along the samples, at any depth

// Distance bounds of a branch for every source in one depth interval, so
// that a query touches only the samples that can hold its distance.
struct DepthBounds {
    float lo = 1, hi = -1;            // every distance the branch reaches; empty when lo > hi
    int ib = -1;                      // last sample valid throughout the interval
    float tail_lo = 1, tail_hi = -1;  // samples after ib and the end ray at p = eta(source)
    int block0 = 0, nblocks = 0;      // kGeneral: bounds of blocks of samples in Branch::blocks
};

constexpr int kBlock = 16;  // samples per block of a kGeneral branch

struct Branch {
    std::vector<LegTerm> legs;
    Wave src_wave = kP;
    int sigma = -1;
    int src_lo = 0, src_hi = 0;  // source layers [src_lo, src_hi) the branch exists for
    int i0 = 0, i1 = -1;         // grid samples (inclusive)
    double p_lo = 0, p_hi = 0;
    bool diffracted = false;  // grazing the core along its surface at the fixed p_lo ...
    double max_dist = 0;      // ... out to this distance (radians)
    bool upgoing = false;     // leaves the source upwards and meets no boundary
    Order order = kGeneral;
    int accept = 0;  // +1: only where distance grows with p; -1: only where it falls
    std::vector<double> a_dist, a_tau;  // A at the samples
    std::vector<DepthBounds> bounds;    // per depth interval
    std::vector<float> blocks;          // lo, hi per block
};

struct Phase {
    std::string name;
    std::vector<int> branches;
};

// The source of a query, resolved against the tables.
struct Source {
    double depth = 0, r = 0;
    int layer = 0;
    int interval = 0;
    bool at_surface = false;
    double eta[2] = {0, 0};  // eta of P and S at the source
    int gidx[2] = {-1, -1};  // last grid sample with p <= eta
};

// A depth interval: sources in [depth_a, depth_b] of one layer.
struct DepthInterval {
    int layer;
    double depth_a, depth_b;
};

struct Tables {
    EarthModel model;
    std::vector<double> p;  // ray parameters (s/radian), ascending
    int np = 0;
    int nsrc = 0;           // layers that can hold a source
    double max_depth = 0;   // deepest source (km)
    // Surface-to-source legs: per wave, source layer l < nsrc and sample i,
    // the integral to the top of l plus the top terms of the partial layer
    // (index l * np + i; NaN where the ray cannot reach the top of l).
    std::vector<double> cdist[2], ctau[2];
    std::vector<DepthInterval> intervals;
    std::vector<int> interval0;    // first interval of each source layer
    std::vector<double> piece;     // depth step of the intervals of each source layer
    std::vector<Branch> branches;
    std::vector<Phase> phases;
    std::vector<int> first_p, first_s;  // branches whose earliest arrival is the first P, first S
};

// Values of the ray legs at every grid sample, used while the tables are built.
struct GridLegs {
    std::vector<Path> turn[2], to_cmb[2], core_turn, core_icb, inner_turn;
    // Surface to the top of the layers below discontinuities, the reflectors:
    // index reflector[l] * np + i.
    std::vector<int> reflector;  // per layer above the core, -1 where none
    std::vector<Path> to_layer[2];
    std::vector<char> has_turn[2], has_cmb[2], has_core_turn, has_core_icb, has_inner, has_layer[2];
};

// The tables, built at the first call in the process and shared read-only
// by every thread afterwards; null, with the reason in *why, when the
// compiled-in model cannot be read.
const Tables *tables(std::string *why = nullptr);

// Building blocks of tables(), in the order it runs them.
bool build_grid(Tables *t, GridLegs *legs);
bool build_phases(Tables *t, const GridLegs &legs, std::string *why);
void build_depth_bounds(Tables *t);

// Source at depth in a given layer (depth inside that layer); make_source
// finds the layer and interval itself and is false outside [0, max_depth].
Source source_in_layer(const Tables &t, int layer, double depth);
bool make_source(const Tables &t, double depth, Source *s);

// Distance and tau of branch b at grid sample i for source s (i valid).
double sample_dist(const Tables &t, const Branch &b, const Source &s, int i);
Path sample_path(const Tables &t, const Branch &b, const Source &s, int i);
// The same at any p in the branch with p <= eta of the source, integrated
// afresh (slow: used for the ray leaving the source horizontally).
bool exact_path(const Tables &t, const Branch &b, const Source &s, double p, Path *out);

// The earliest arrival of branch b at distance x (radians) from source s.
struct Arrival {
    bool found = false;
    double time = 0;
    double p = 0;  // s/radian
};
Arrival solve_branch(const Tables &t, const Branch &b, const Source &s, double x);
// The earliest arrival over a list of branches, delta in degrees, depth km.
Arrival first_arrival(const Tables &t, const std::vector<int> &branches, double delta_deg, double depth);

const Phase *find_phase(const Tables &t, std::string_view name);

}  // namespace lg_geo
