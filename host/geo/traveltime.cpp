// The travel-time and slowness calls: a named phase, or the first P or S,
// for a source depth and an epicentral distance, from the IASP91 tables
// built at first use.
#include <numbers>
#include <string>

#include "geo/p_geo.h"
#include "p_host.h"

namespace {

// Ray parameters in the tables are in seconds per radian, so multiplying by this gives seconds per
// degree: 573 becomes about 10.
constexpr double kRadPerDeg = std::numbers::pi / 180;

// The tables are built on the first call in the process. A failed build is not retried: later
// calls get null again and log the same stored reason under their own caller's name.
const lg_geo::Tables *ready(const char *caller) {
    std::string why;
    const lg_geo::Tables *t = lg_geo::tables(&why);
    if (!t) elog_log(0, "%s: no travel-time tables: %s", caller, why.c_str());
    return t;
}

// Tables are checked before the phase name, so when the build failed only that is logged, even for
// a null or unknown phase.
lg_geo::Arrival named(const char *caller, const char *phase, double delta, double depth) {
    const lg_geo::Tables *t = ready(caller);
    if (!t) return {};
    if (!phase) {
        elog_log(0, "%s: no phase given", caller);
        return {};
    }
    const lg_geo::Phase *ph = lg_geo::find_phase(*t, phase);
    if (!ph) {
        elog_log(0, "%s: unknown phase \"%s\"", caller, phase);
        return {};
    }
    return lg_geo::first_arrival(*t, ph->branches, delta, depth);
}

// Needs no name lookup: the tables hold ready branch sets for first P and first S, searched just
// as a named phase's branches are.
lg_geo::Arrival first(const char *caller, bool p_wave, double delta, double depth) {
    const lg_geo::Tables *t = ready(caller);
    if (!t) return {};
    return lg_geo::first_arrival(*t, p_wave ? t->first_p : t->first_s, delta, depth);
}

// The found flag must be tested first; without an arrival the caller gets LG_NO_ARRIVAL, not a
// time.
double time_of(const lg_geo::Arrival &a) { return a.found ? a.time : LG_NO_ARRIVAL; }
double slowness_of(const lg_geo::Arrival &a) { return a.found ? a.p * kRadPerDeg : LG_NO_ARRIVAL; }

}  // namespace

extern "C" {

double phasetime(const char *phase, double delta, double depth) {
    return time_of(named("phasetime", phase, delta, depth));
}

double pphasetime(double delta, double depth) { return time_of(first("pphasetime", true, delta, depth)); }

double sphasetime(double delta, double depth) { return time_of(first("sphasetime", false, delta, depth)); }

// Runs the same search as phasetime, so for equal arguments both describe the same arrival.
double phase_slowness(const char *phase, double delta, double depth) {
    return slowness_of(named("phase_slowness", phase, delta, depth));
}

double pphase_slowness(double delta, double depth) { return slowness_of(first("pphase_slowness", true, delta, depth)); }

double sphase_slowness(double delta, double depth) {
    return slowness_of(first("sphase_slowness", false, delta, depth));
}

}  // extern "C"
