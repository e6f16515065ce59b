// The catalogue: events at random times and places, each located as one
// origin and seen as ten arrivals at the stations, associated with it.
// Arrival times are the origin time plus the IASP91 travel time plus a
// small picking error, which the association keeps as the time residual.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "p_generate.h"
#include "random.h"
#include "sources.h"
#include "stations.h"
#include "table_writer.h"

namespace lggen {

namespace {

// Draws one origin after another from a single random stream and writes its event, origin,
// arrivals and associations to four tables open at the same time. For each origin the stations are
// ranked by distance, pick() chooses stations and computes the readings, and the picks become rows
// in time order. Since everything shares one stream, adding, removing or reordering a draw changes
// all that follows for a given seed. The span and last ids are left for the later steps.
constexpr double kDegree = std::numbers::pi / 180.0;
// Each origin is picked at 8 of its 12 nearest stations, and S is read at
// the 2 nearest of those: 10 arrivals per origin.
constexpr int kNearest = 12, kPStations = 8, kSStations = 2;
// Surface speeds (km/s) for the emergence angle of P and S.
constexpr double kSurfaceP = 5.8, kSurfaceS = 3.36;

// station is an index into stations[]. The angles are in degrees, while dist() works in radians.
struct Path {
    int station;
    double delta;  // degrees
    double seaz;   // station to event, degrees
    double esaz;   // event to station, degrees
};

// path points into the vector given to pick(), which must outlive the picks and not be resized
// meanwhile.
struct Pick {
    const Path *path;
    bool s_wave;
    double time, residual, azimuth, slowness, slowness_residual, ema, rect, amp, period, snr;
    const char *fm;
};

// fmod keeps the sign of its argument, so -10 stays -10 there and becomes 350 here.
double wrap360(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// Gives the short way round: an azimuth of 2 against 358 differs by -356, which becomes 4.
double wrap180(double a) {
    a = wrap360(a);
    return a > 180.0 ? a - 360.0 : a;
}

std::vector<Path> paths_from(const Hypocentre &h) {
    std::vector<Path> paths;
    for (int s = 0; s < station_count; s++) {
        double delta, esaz, back, seaz;
        const double slat = stations[s].lat * kDegree, slon = stations[s].lon * kDegree;
        dist(h.lat * kDegree, h.lon * kDegree, slat, slon, &delta, &esaz);
        // The azimuth back is not simply the other one turned by 180 degrees on a sphere, so it is
        // computed with the ends swapped.
        dist(slat, slon, h.lat * kDegree, h.lon * kDegree, &back, &seaz);
        paths.push_back({s, delta / kDegree, seaz / kDegree, esaz / kDegree});
    }
    // Stable, so stations at equal distance keep their list order and the result is repeatable.
    std::stable_sort(paths.begin(), paths.end(), [](const Path &a, const Path &b) { return a.delta < b.delta; });
    return paths;
}

// The picks of one origin, or fewer than ten where a phase has no arrival.
std::vector<Pick> pick(Random &random, const std::vector<Path> &paths, const Hypocentre &h, double otime, double mb) {
    // A partial shuffle of the nearest stations chooses who saw P.
    int order[kNearest];
    for (int i = 0; i < kNearest; i++) order[i] = i;
    // Step i swaps in one of the entries i to 11, so the first 8 end up distinct, each set of
    // stations being equally likely.
    for (int i = 0; i < kPStations; i++) std::swap(order[i], order[i + random.below(kNearest - i)]);
    // Paths are ordered by distance, so sorting the indices puts the nearest chosen station first,
    // and S is then tried there first.
    std::sort(order, order + kPStations);

    std::vector<Pick> picks;
    int s_read = 0;
    for (int i = 0; i < kPStations; i++) {
        const Path &path = paths[order[i]];
        for (int wave = 0; wave < 2; wave++) {
            const bool s_wave = wave == 1;
            // Ends only the loop over waves; the remaining stations still get their P.
            if (s_wave && s_read == kSStations) break;
            const double travel = s_wave ? sphasetime(path.delta, h.depth) : pphasetime(path.delta, h.depth);
            // A negative travel time means no such arrival. It is skipped before s_read counts it,
            // so the next station may supply the S instead.
            if (travel < 0) continue;
            if (s_wave) s_read++;
            const double p = s_wave ? sphase_slowness(path.delta, h.depth) : pphase_slowness(path.delta, h.depth);
            Pick k;
            k.path = &path;
            k.s_wave = s_wave;
            k.residual = random.normal(s_wave ? 0.8 : 0.3);
            k.time = otime + travel + k.residual;
            k.azimuth = wrap360(path.seaz + random.normal(s_wave ? 8.0 : 4.0));
            // The floor keeps the slowness positive when the error is large. The residual is taken
            // after it, so it always matches the stored slowness.
            k.slowness = std::max(0.05, p + random.normal(0.4));
            k.slowness_residual = k.slowness - p;
            // Dividing by kDegree turns seconds per degree into seconds per radian; times speed
            // over radius, that is the sine of the angle. For P at 8 s/degree and a radius near
            // 6371 km it is about 0.417, or 24.7 degrees. The cap at 1 keeps asin defined.
            const double sine = k.slowness / kDegree * (s_wave ? kSurfaceS : kSurfaceP) / LG_EARTH_RADIUS_KM;
            k.ema = std::asin(std::min(1.0, sine)) / kDegree;
            // Amplitudes fall with distance as the magnitude formula has it.
            k.period = s_wave ? random.uniform(2.5, 6.0) : random.uniform(0.6, 1.4);
            // The distance is held to at least 1 degree so that the logarithm stays bounded. At 30
            // degrees q is 5.9, so mb 5.9 without scatter gives a P amplitude of 1000 times the
            // period.
            const double q = 5.9 + 0.4 * std::log10(std::max(path.delta, 1.0) / 30.0);
            k.amp = 1000.0 * k.period * std::pow(10.0, mb - q + random.normal(0.15)) * (s_wave ? 3.0 : 1.0);
            k.rect = s_wave ? random.uniform(0.3, 0.7) : random.uniform(0.6, 0.95);
            k.snr = std::pow(10.0, random.uniform(0.5, 2.5));
            k.fm = s_wave ? "-" : (random.uniform() < 0.5 ? "c." : "d.");
            picks.push_back(k);
        }
    }
    std::stable_sort(picks.begin(), picks.end(), [](const Pick &a, const Pick &b) { return a.time < b.time; });
    return picks;
}

}  // namespace

int write_catalogue(Dbptr db, const Options &options, Counts &counts, Catalogue_span &span) {
    const Write_mode mode = options.mode;
    Random random(options.seed);
    Table_writer event(db, "event", mode, {"evid", "prefor", "auth", "lddate"});
    Table_writer origin(db, "origin", mode,
                        {"lat", "lon", "depth", "time", "orid", "evid", "jdate", "nass", "ndef", "grn", "srn", "etype",
                         "dtype", "mb", "ms", "algorithm", "auth", "lddate"});
    Table_writer arrival(db, "arrival", mode,
                         {"sta", "time", "arid", "jdate", "chanid", "chan", "iphase", "deltim", "azimuth", "delaz",
                          "slow", "delslo", "ema", "rect", "amp", "per", "snr", "qual", "fm", "auth", "lddate"});
    Table_writer assoc(db, "assoc", mode,
                       {"arid", "orid", "sta", "phase", "belief", "delta", "seaz", "esaz", "timeres", "timedef",
                        "azres", "azdef", "slores", "slodef", "wgt", "vmodel", "lddate"});

    double otime = catalogue_start;
    long arid = 0;
    // With no origins asked for, the span stays empty at the start time and the last ids are 0.
    span.first = span.last = catalogue_start;
    for (long orid = 1; orid <= options.origins; orid++) {
        otime += random.exponential(3600.0);
        const Hypocentre h = draw_hypocentre(random);
        const double mb = draw_magnitude(random);
        const std::vector<Path> paths = paths_from(h);
        const std::vector<Pick> picks = pick(random, paths, h, otime, mb);
        const double lddate = otime + 1800.0;
        const long nass = static_cast<long>(picks.size());
        const int grn = grnumber(h.lat, h.lon);
        // Only larger events get an ms: mb 5.5 gives 1.25 * 5.5 - 1.8 = 5.075. The others get
        // -999.0, the css3.0 null value.
        const double ms = mb >= 5.5 ? 1.25 * mb - 1.8 : -999.0;

        if (orid == 1) span.first = otime;
        event.add({orid, orid, "lggen", lddate});
        origin.add({h.lat, h.lon, h.depth, otime, orid, orid, yearday(otime), nass, nass, grn, srnumber(grn), "eq",
                    "f", mb, ms, "lggen", "lggen", lddate});
        for (const Pick &k : picks) {
            const Station &st = stations[k.path->station];
            const char *phase = k.s_wave ? "S" : "P";
            arid++;
            // The maximum is needed because a distant arrival of one origin can come later than
            // the arrivals of the next.
            span.last = std::max(span.last, k.time);
            arrival.add({st.sta, k.time, arid, yearday(k.time), chanid(k.path->station, k.s_wave ? 2 : 0),
                         k.s_wave ? "BHE" : "BHZ", phase, k.s_wave ? 0.5 : 0.15, k.azimuth, k.s_wave ? 8.0 : 4.0,
                         k.slowness, 0.4, k.ema, k.rect, k.amp, k.period, k.snr,
                         k.snr > 30.0 ? "i" : "e", k.fm, "lggen", lddate});
            assoc.add({arid, orid, st.sta, phase, 1.0, k.path->delta, k.path->seaz, k.path->esaz, k.residual, "d",
                       wrap180(k.azimuth - k.path->seaz), "n", k.slowness_residual, "n", 1.0, "iasp91", lddate});
        }
    }
    span.last_arid = arid;
    span.last_orid = options.origins;

    // All four are finished before any status is looked at, so one failure does not leave the
    // other tables unflushed.
    const int statuses[] = {event.finish(), origin.finish(), arrival.finish(), assoc.finish()};
    counts.event = event.count();
    counts.origin = origin.count();
    counts.arrival = arrival.count();
    counts.assoc = assoc.count();
    for (int status : statuses)
        if (status != 0) return -1;
    return 0;
}

}  // namespace lggen
