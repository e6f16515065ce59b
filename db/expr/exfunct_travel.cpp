// The seismic rows of the function table: travel times and slownesses of
// the earth model, and the arrival times at a record's site from its
// origin.  A phase that has no arrival fails the evaluation instead of
// handing the model's no-arrival mark on as a time.
#include "expr/p_funct.h"
#include "p_host.h"

namespace lg_funct {

namespace {

// The model's answer, or a counted failure when there is none.
double arrived(double answer, const char *what, const char *phase, double delta, double depth) {
    if (answer == LG_NO_ARRIVAL) {
        elog_log(0, "%s: no %s arrival at %g degrees from a source at depth %g km\n", what, phase, delta, depth);
        Db_ex_err++;
    }
    return answer;
}

// The values of the record's origin and site that the arrival rows need.
struct Path {
    double time = 0, depth = 0, delta = 0;
};

bool origin_to_site(Dbptr db, const char *what, Path *path) {
    double olat = 0, olon = 0, slat = 0, slon = 0;
    if (dbgetv(db, nullptr, "origin.time", &path->time, "origin.lat", &olat, "origin.lon", &olon,
               "origin.depth", &path->depth, "site.lat", &slat, "site.lon", &slon, nullptr) != 0) {
        elog_log(0, "%s: can't read the origin and site of record #%ld\n", what, static_cast<long>(db.record));
        Db_ex_err++;
        return false;
    }
    path->delta = distance(olat, olon, slat, slon);
    return true;
}

}  // namespace

double pphasetime(double delta, double depth) {
    return arrived(::pphasetime(delta, depth), "pphasetime", "P", delta, depth);
}

double sphasetime(double delta, double depth) {
    return arrived(::sphasetime(delta, depth), "sphasetime", "S", delta, depth);
}

double pphase_slowness(double delta, double depth) {
    return arrived(::pphase_slowness(delta, depth), "pphase_slowness", "P", delta, depth);
}

double sphase_slowness(double delta, double depth) {
    return arrived(::sphase_slowness(delta, depth), "sphase_slowness", "S", delta, depth);
}

// The distance and depth arrive as the texts the compiler made of them.
double exphasetime(const char *phase, const char *delta, const char *depth) {
    double d = fix_strtod(delta, nullptr), z = fix_strtod(depth, nullptr);
    return arrived(::phasetime(phase, d, z), "phasetime", phase, d, z);
}

double exphase_slowness(const char *phase, const char *delta, const char *depth) {
    double d = fix_strtod(delta, nullptr), z = fix_strtod(depth, nullptr);
    return arrived(::phase_slowness(phase, d, z), "phase_slowness", phase, d, z);
}

double arrival(Dbptr db, const char *phase) {
    Path p;
    if (!origin_to_site(db, "arrival", &p)) return p.time;
    return p.time + arrived(::phasetime(phase, p.delta, p.depth), "arrival", phase, p.delta, p.depth);
}

double parrival(Dbptr db) {
    Path p;
    if (!origin_to_site(db, "parrival", &p)) return p.time;
    return p.time + arrived(::pphasetime(p.delta, p.depth), "parrival", "P", p.delta, p.depth);
}

double sarrival(Dbptr db) {
    Path p;
    if (!origin_to_site(db, "sarrival", &p)) return p.time;
    return p.time + arrived(::sphasetime(p.delta, p.depth), "sarrival", "S", p.delta, p.depth);
}

// velocity is an apparent velocity in degrees per second.
double phase_arrival(Dbptr db, double velocity) {
    Path p;
    if (!origin_to_site(db, "phase_arrival", &p)) return p.time;
    return p.time + p.delta / velocity;
}

}  // namespace lg_funct
