// Travel times and slownesses from IASP91: the published reference times,
// rays integrated here independently (vertical rays and reflections, from
// the model file with its velocities linear in depth), first P and S against
// the named branches, edges, no-arrival cases and many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lg/host.h"
#include "temp_dir.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadius = 6371.0;

// ---------------------------------------------------------------------
// An independent reading of the model: nodes with velocities linear in
// depth between them, as the model file is meant.

struct Node {
    double depth, vp, vs;
};

std::vector<Node> read_model() {
    std::ifstream in(lgtest::source_path("data/earth-models/iasp91.nd"));
    std::vector<Node> nodes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Node n;
        if (s >> n.depth >> n.vp >> n.vs) nodes.push_back(n);
    }
    return nodes;
}

const std::vector<Node> &model() {
    static const std::vector<Node> m = read_model();
    return m;
}

double velocity(const Node &n, bool s_wave) { return s_wave ? n.vs : n.vp; }

// Time of a vertical ray between depths z1 < z2, velocity of the given wave
// (P below the mantle when s_wave is false; the core is only ever crossed by P).
double vertical_time(double z1, double z2, bool s_wave) {
    const auto &m = model();
    double t = 0;
    for (size_t i = 0; i + 1 < m.size(); i++) {
        double a = std::max(z1, m[i].depth), b = std::min(z2, m[i + 1].depth);
        if (b <= a) continue;
        double va = velocity(m[i], s_wave), vb = velocity(m[i + 1], s_wave);
        double g = (vb - va) / (m[i + 1].depth - m[i].depth);
        double v1 = va + g * (a - m[i].depth), v2 = va + g * (b - m[i].depth);
        t += std::fabs(g) < 1e-12 ? (b - a) / v1 : std::log(v2 / v1) / g;
    }
    return t;
}

// Distance (radians) and time of a ray with parameter p (s/radian) run
// straight down from depth z1 to z2 without turning, by Gauss-Legendre
// quadrature over short steps (S in the mantle when s_wave, P everywhere else).
struct Leg {
    double dist = 0, time = 0;
};

Leg straight_leg(double p, double z1, double z2, bool s_wave) {
    static const double x[] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                               0.9061798459386640};
    static const double w[] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                               0.2369268850561891};
    const auto &m = model();
    Leg leg;
    for (size_t i = 0; i + 1 < m.size(); i++) {
        double a = std::max(z1, m[i].depth), b = std::min(z2, m[i + 1].depth);
        if (b <= a) continue;
        double va = velocity(m[i], s_wave), vb = velocity(m[i + 1], s_wave);
        int steps = static_cast<int>(std::ceil((b - a) / 2.0));
        double h = (b - a) / steps;
        for (int k = 0; k < steps; k++) {
            double c = a + h * (k + 0.5);
            for (int q = 0; q < 5; q++) {
                double z = c + 0.5 * h * x[q];
                double v = va + (vb - va) * (z - m[i].depth) / (m[i + 1].depth - m[i].depth);
                double r = kRadius - z;
                double root = std::sqrt(r * r - p * p * v * v);
                leg.dist += 0.5 * h * w[q] * p * v / (r * root);
                leg.time += 0.5 * h * w[q] * r / (v * root);
            }
        }
    }
    return leg;
}

// A reflection from depth `bottom`: down from the source, back up to the surface.
Leg reflection(double p, double source_depth, double bottom, bool s_wave) {
    Leg down = straight_leg(p, source_depth, bottom, s_wave), up = straight_leg(p, 0, bottom, s_wave);
    return {down.dist + up.dist, down.time + up.time};
}

double deg(double rad) { return rad * 180.0 / kPi; }

}  // namespace

// ---------------------------------------------------------------------

TEST(TravelTime, PublishedReferenceTimes) {
    // Phases whose names this library shares with the table; the table's
    // first line of a phase is its first arrival.
    const std::vector<std::string> supported = {"P",  "Pg",  "Pn", "Pdiff", "PKPab", "PKPbc", "PKPdf",
                                                "PKIKP", "PKiKP", "PcP", "pP",  "sP",  "PP",    "S",
                                                "Sg",  "Sn",  "Sdiff", "SKS", "ScS", "sS",  "SS"};
    std::ifstream in(lgtest::source_path("tests/data/geo/iasp91-sample-ttimes.lst"));
    ASSERT_TRUE(in) << "reference table missing";
    std::string line;
    double depth = -1, delta = -1;
    std::map<std::string, bool> seen;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.find("Source Depth:") != std::string::npos) {
            depth = std::stod(line.substr(line.find(':') + 1));
            seen.clear();
            continue;
        }
        std::istringstream s(line);
        std::vector<std::string> f;
        for (std::string w; s >> w;) f.push_back(w);
        if (f.size() < 6 || !(std::isdigit(static_cast<unsigned char>(f[0][0])) || std::isalpha(static_cast<unsigned char>(f[0][0]))))
            continue;
        if (f[0] == "delta" || f[0] == "Model") continue;
        size_t k = 0;
        if (f[0].find('.') != std::string::npos) delta = std::stod(f[k++]);  // first line of a block
        if (std::isdigit(static_cast<unsigned char>(f[k][0]))) k++;        // arrival number
        std::string code = f[k];
        double time = std::stod(f[k + 1]), slowness = std::stod(f[k + 3]);
        if (seen[code]) continue;  // a later arrival of a phase already seen
        seen[code] = true;
        if (std::find(supported.begin(), supported.end(), code) == supported.end()) continue;
        SCOPED_TRACE(code + " at " + std::to_string(delta) + " deg, " + std::to_string(depth) + " km");
        EXPECT_NEAR(phasetime(code.c_str(), delta, depth), time, 0.2);
        EXPECT_NEAR(phase_slowness(code.c_str(), delta, depth), slowness, 0.05);
        checked++;
    }
    // P, PcP, pP, PP, sP, S, PKiKP, ScS, sS and SS from each of the two sources.
    EXPECT_EQ(checked, 20);
}

TEST(TravelTime, VerticalRaysMatchIntegratedModel) {
    struct Case {
        const char *phase;
        double delta;
        double bottom;  // depth the ray turns back at (km); 0: straight up from the source
        bool s_wave;
    } cases[] = {
        {"P", 0, 0, false},      {"S", 0, 0, true},           {"PcP", 0, 2889, false},
        {"ScS", 0, 2889, true},  {"PKiKP", 0, 5153.9, false}, {"PKPdf", 180, 6371, false},
    };
    for (double depth : {0.0, 10.0, 20.0, 100.0, 410.0, 500.0, 660.0, 800.0}) {
        for (const Case &c : cases) {
            std::string phase = c.phase;
            double expected;
            if (c.bottom == 0) {
                // The upgoing wave is Pg/Sg in the crust, Pn/Sn above 410 km.
                if (depth < 35)
                    phase += "g";
                else if (depth < 410)
                    phase += "n";
                expected = vertical_time(0, depth, c.s_wave);
                if (depth == 0) continue;
            } else {
                expected = vertical_time(depth, c.bottom, c.s_wave) + vertical_time(0, c.bottom, c.s_wave);
            }
            SCOPED_TRACE(phase + " from " + std::to_string(depth) + " km");
            EXPECT_NEAR(phasetime(phase.c_str(), c.delta, depth), expected, 0.02);
            EXPECT_NEAR(phase_slowness(phase.c_str(), c.delta, depth), 0.0, 1e-9);
        }
    }
    // From the surface, the first P at the source leaves horizontally.
    EXPECT_EQ(pphasetime(0, 0), 0.0);
    EXPECT_NEAR(pphase_slowness(0, 0), kRadius * kPi / 180 / 5.8, 1e-9);
    EXPECT_NEAR(sphase_slowness(0, 0), kRadius * kPi / 180 / 3.36, 1e-9);
}

TEST(TravelTime, ReflectionsMatchIntegratedModel) {
    struct Case {
        const char *phase;
        double bottom;
        bool s_wave;
        double p_max;  // s/radian, kept below grazing
    } cases[] = {{"PcP", 2889, false, 230}, {"ScS", 2889, true, 430}, {"PKiKP", 5153.9, false, 105}};
    for (const Case &c : cases) {
        for (double depth : {0.0, 33.0, 250.0, 611.0, 800.0}) {
            for (double f : {0.05, 0.2, 0.4, 0.6, 0.8, 0.95}) {
                double p = f * c.p_max;
                Leg r = reflection(p, depth, c.bottom, c.s_wave);
                double delta = deg(r.dist);
                SCOPED_TRACE(std::string(c.phase) + " p " + std::to_string(p) + " from " + std::to_string(depth) +
                             " km at " + std::to_string(delta) + " deg");
                EXPECT_NEAR(phasetime(c.phase, delta, depth), r.time, 0.03);
                EXPECT_NEAR(phase_slowness(c.phase, delta, depth), p * kPi / 180, 0.003);
            }
        }
    }
}

TEST(TravelTime, FirstArrivalsAreTheEarliestNamedBranch) {
    const char *p_names[] = {"Pg", "Pn", "P", "Pdiff", "PKPab", "PKPbc", "PKPdf", "PKiKP"};
    const char *s_names[] = {"Sg", "Sn", "S", "Sdiff"};
    const double deltas[] = {0,   0.5, 1,   2,   3,   5,     8,     10,  13,  15,  17,  19,  21,  23,
                             25,  30,  45,  60,  80,  95,    97,    99,  100, 105, 110, 112, 114, 116,
                             118, 119.9, 120.1, 125, 130, 143, 145, 150, 155, 160, 170, 179, 180};
    const double depths[] = {0, 5, 19.9, 20, 25, 34.9, 35, 50, 100, 200, 209.9, 210, 300, 409.9, 410, 500, 659.9, 660,
                             700, 800};
    for (double h : depths) {
        for (double d : deltas) {
            for (int wave = 0; wave < 2; wave++) {
                double best = -1, best_p = -1;
                const char *best_name = "none";
                int n = wave == 0 ? 8 : 4;
                for (int i = 0; i < n; i++) {
                    const char *name = wave == 0 ? p_names[i] : s_names[i];
                    double t = phasetime(name, d, h);
                    if (t >= 0 && (best < 0 || t < best)) {
                        best = t;
                        best_p = phase_slowness(name, d, h);
                        best_name = name;
                    }
                }
                double first = wave == 0 ? pphasetime(d, h) : sphasetime(d, h);
                double first_p = wave == 0 ? pphase_slowness(d, h) : sphase_slowness(d, h);
                SCOPED_TRACE(std::string(wave == 0 ? "P" : "S") + " at " + std::to_string(d) + " deg, " +
                             std::to_string(h) + " km: earliest is " + best_name);
                if (best < 0) {
                    EXPECT_EQ(first, LG_NO_ARRIVAL);
                    EXPECT_EQ(first_p, LG_NO_ARRIVAL);
                } else {
                    EXPECT_NEAR(first, best, 1e-9);
                    EXPECT_NEAR(first_p, best_p, 1e-9);
                }
                // Some P branch reaches every distance; direct S ends with Sdiff.
                if (wave == 0 || d <= 120) {
                    EXPECT_GE(best, 0.0);
                }
            }
        }
    }
}

TEST(TravelTime, NoArrivalWherePhaseDoesNotExist) {
    struct Case {
        const char *phase;
        double delta, depth;
    } cases[] = {
        {"Pdiff", 30, 0},   {"Pdiff", 130, 0},  {"Sdiff", 60, 100}, {"PKPab", 100, 0}, {"PKPab", 179, 0},
        {"PKPbc", 170, 0},  {"PKPbc", 120, 300}, {"PKPdf", 100, 0}, {"PKiKP", 160, 0}, {"PcP", 110, 0},
        {"ScS", 110, 600},  {"SKS", 30, 0},     {"Pg", 5, 35},     {"Pg", 12, 10},    {"Pn", 5, 410},
        {"Pn", 30, 0},      {"Sn", 3, 500},     {"P", 5, 0},       {"S", 5, 100},     {"pP", 10, 100},
        {"PP", 10, 300},    {"sS", 5, 600},     {"SS", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.phase) + " at " + std::to_string(c.delta) + " deg, " + std::to_string(c.depth) + " km");
        EXPECT_EQ(phasetime(c.phase, c.delta, c.depth), LG_NO_ARRIVAL);
        EXPECT_EQ(phase_slowness(c.phase, c.delta, c.depth), LG_NO_ARRIVAL);
    }
    EXPECT_EQ(sphasetime(150, 0), LG_NO_ARRIVAL);  // no direct S beyond the diffracted range
}

TEST(TravelTime, DistanceAndDepthEdges) {
    // Either end of both ranges is accepted; beyond them, and NaN, nothing is.
    EXPECT_GT(pphasetime(0, 800), 0.0);
    EXPECT_GT(sphasetime(0, 800), 0.0);
    EXPECT_GT(phasetime("PKPdf", 180, 800), 0.0);
    EXPECT_GT(phasetime("PKIKP", 180, 0), 0.0);
    EXPECT_EQ(phasetime("PKIKP", 180, 0), phasetime("PKPdf", 180, 0));
    EXPECT_GT(pphasetime(180, 0), 0.0);
    EXPECT_GT(pphasetime(120, 0), 0.0);
    EXPECT_GT(phasetime("Pdiff", 120, 0), 0.0);
    EXPECT_NEAR(phase_slowness("PKPdf", 180, 0), 0.0, 1e-9);
    EXPECT_GT(phasetime("PP", 180, 0), 0.0);
    EXPECT_GT(phasetime("SS", 180, 800), 0.0);
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (double d : {-1e-9, 180.0000001, 360.0, nan, inf}) {
        EXPECT_EQ(pphasetime(d, 10), LG_NO_ARRIVAL) << d;
        EXPECT_EQ(phasetime("P", d, 600), LG_NO_ARRIVAL) << d;
        EXPECT_EQ(sphase_slowness(d, 10), LG_NO_ARRIVAL) << d;
    }
    for (double h : {-1e-9, -999.0, 800.0001, nan, -inf}) {
        EXPECT_EQ(pphasetime(30, h), LG_NO_ARRIVAL) << h;
        EXPECT_EQ(phase_slowness("S", 30, h), LG_NO_ARRIVAL) << h;
    }
    // A source on a discontinuity lies below it: 35 km is in the mantle, so
    // no Pg, and the upgoing wave from 410 km is P.
    EXPECT_EQ(phasetime("Pg", 0, 35), LG_NO_ARRIVAL);
    EXPECT_GT(phasetime("Pn", 0, 35), 0.0);
    EXPECT_GT(phasetime("P", 0, 410), 0.0);
    EXPECT_EQ(phasetime("Pn", 0, 410), LG_NO_ARRIVAL);
    EXPECT_GT(phasetime("Pn", 0, 409.999), 0.0);
}

TEST(TravelTime, UnknownPhaseIsRegistered) {
    elog_clear_register(0);
    EXPECT_EQ(phasetime("PKKP", 100, 0), LG_NO_ARRIVAL);
    char *msg = elog_string(1);
    ASSERT_NE(msg, nullptr);
    EXPECT_NE(std::string(msg).find("unknown phase \"PKKP\""), std::string::npos) << msg;
    free(msg);
    EXPECT_EQ(phase_slowness(nullptr, 10, 0), LG_NO_ARRIVAL);
    EXPECT_EQ(phasetime("p", 10, 0), LG_NO_ARRIVAL);   // names are case-sensitive
    EXPECT_EQ(phasetime(" P", 10, 0), LG_NO_ARRIVAL);
    EXPECT_EQ(elog_count(), 4);
    elog_clear_register(0);
    // A distance without an arrival is no failure and registers nothing.
    EXPECT_EQ(phasetime("Pdiff", 30, 0), LG_NO_ARRIVAL);
    EXPECT_EQ(elog_count(), 0);
}

TEST(TravelTime, TimesAgreeWithSlownessAlongBranches) {
    // dT/ddelta is the slowness: a time or slowness interpolated wrongly, or
    // a bracket missed, breaks it.  Points where the earliest branch
    // changes (slowness jumps) are left out.
    const char *phases[] = {"P", "Pg", "Pn", "PcP", "PKPab", "PKPbc", "PKPdf", "PKiKP", "pP", "sP", "PP",
                            "S", "Sn", "ScS", "SKS", "sS", "SS", "Pdiff", "Sdiff"};
    const double step = 0.002;
    int checked = 0;
    for (const char *ph : phases) {
        for (double h : {0.0, 15.0, 100.0, 300.0, 611.0, 800.0}) {
            for (double d = 0.1; d < 179.9; d += 0.37) {
                double t0 = phasetime(ph, d - step, h), t1 = phasetime(ph, d + step, h);
                double p0 = phase_slowness(ph, d - step, h), p1 = phase_slowness(ph, d + step, h);
                double p = phase_slowness(ph, d, h);
                if (t0 < 0 || t1 < 0 || p < 0 || std::fabs(p1 - p0) > 0.01) continue;
                EXPECT_NEAR((t1 - t0) / (2 * step), p, 0.02) << ph << " at " << d << " deg, " << h << " km";
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

TEST(TravelTime, FirstArrivalsGrowSmoothlyWithDistance) {
    // The first arrivals never fall with distance, except where PKPbc and
    // PKPab are born at their caustic (B, near 145 degrees) ahead of PKPdf,
    // and never jump, except at the handover from Pdiff to PKP.
    // Every node depth of the model (a source there sits on a layer top),
    // and depths between them.
    std::vector<double> depths = {0.0, 10.0, 27.0, 99.0, 333.0, 700.0};
    for (const Node &n : model())
        if (n.depth <= 800 && std::find(depths.begin(), depths.end(), n.depth) == depths.end()) depths.push_back(n.depth);
    for (double h : depths) {
        double prev_p = pphasetime(0, h), prev_s = sphasetime(0, h);
        bool before_b = true;
        for (int k = 1; k <= 3600; k++) {
            double d = k / 20.0;
            double tp = pphasetime(d, h), ts = sphasetime(d, h);
            ASSERT_GE(tp, 0.0) << d << " deg, " << h << " km";
            bool at_b = before_b && phasetime("PKPbc", d, h) >= 0;
            if (at_b) {
                before_b = false;
                EXPECT_GT(d, 140.0);
                EXPECT_LT(tp, phasetime("PKPdf", d, h));
            } else {
                EXPECT_GE(tp, prev_p) << d << " deg, " << h << " km";
            }
            // Only the handover from Pdiff to PKP at 120 degrees jumps.
            if (std::fabs(d - 120) > 0.06) {
                EXPECT_LE(tp - prev_p, 0.05 * 19.2) << d << " deg, " << h << " km";
            }
            if (d < 119.99) {
                ASSERT_GE(ts, 0.0) << d << " deg, " << h << " km";
                EXPECT_GE(ts, prev_s) << d << " deg, " << h << " km";
                EXPECT_LE(ts - prev_s, 0.05 * 33.1) << d << " deg, " << h << " km";
            }
            prev_p = tp;
            prev_s = ts;
        }
    }
}

namespace {

// Many threads make the first calls of the process together; their answers
// must be those of one thread computing alone afterwards.
void many_threads_then_exit() {
    const int nthreads = 8;
    std::atomic<int> waiting{nthreads};
    std::vector<std::vector<double>> got(nthreads);
    auto work = [&](int k) {
        waiting--;
        while (waiting.load() > 0) {
        }
        for (double h = k * 7.0; h <= 800; h += 97.0)
            for (double d = 0; d <= 180; d += 3.1) {
                got[k].push_back(pphasetime(d, h));
                got[k].push_back(phasetime("PKPdf", d, h));
                got[k].push_back(sphase_slowness(d, h));
                got[k].push_back(grnumber(d - 90, 2 * d - 180 + h / 10));
            }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < nthreads; k++) threads.emplace_back(work, k);
    for (auto &t : threads) t.join();
    int bad = 0;
    for (int k = 0; k < nthreads; k++) {
        size_t i = 0;
        for (double h = k * 7.0; h <= 800; h += 97.0)
            for (double d = 0; d <= 180; d += 3.1) {
                bad += got[k][i++] != pphasetime(d, h);
                bad += got[k][i++] != phasetime("PKPdf", d, h);
                bad += got[k][i++] != sphase_slowness(d, h);
                bad += got[k][i++] != grnumber(d - 90, 2 * d - 180 + h / 10);
            }
    }
    std::exit(bad == 0 && pphasetime(50, 300) > 0 ? 0 : 1);
}

}  // namespace

TEST(TravelTime, ThreadsBuildAndShareTheTables) {
    // The threadsafe style runs the statement in a fresh process, where the
    // tables do not exist yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(many_threads_then_exit(), testing::ExitedWithCode(0), "");
}
