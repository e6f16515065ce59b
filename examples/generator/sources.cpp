// The source zones and the draws of hypocentres and magnitudes.
#include "sources.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lggen {

namespace {

struct Zone {
    double lat, lon;     // centre, degrees
    double spread;       // standard deviation of the epicentres, degrees
    double top, bottom;  // depth range, kilometres
    int weight;
};

// Subduction zones give most of the events and all the deep ones; a ridge
// and two continental zones give shallow ones.
const Zone zones[] = {
    {38.5, 142.8, 1.6, 8.0, 70.0, 4},     {51.8, -176.0, 1.2, 10.0, 60.0, 2},
    {-22.0, -68.8, 2.0, 15.0, 220.0, 3},  {-3.5, 100.5, 2.0, 10.0, 80.0, 3},
    {38.2, 22.5, 1.2, 4.0, 30.0, 1},      {14.0, -92.5, 1.4, 10.0, 90.0, 2},
    {-20.5, -176.5, 1.8, 40.0, 620.0, 2}, {36.5, 70.8, 0.6, 150.0, 250.0, 1},
    {28.5, 85.0, 1.5, 5.0, 25.0, 1},      {0.5, -18.0, 5.0, 5.0, 15.0, 1},
    {-8.0, 120.0, 2.0, 10.0, 160.0, 2},   {35.5, -117.5, 1.0, 2.0, 15.0, 1},
};

}  // namespace

Hypocentre draw_hypocentre(Random &random) {
    int total = 0;
    for (const Zone &z : zones) total += z.weight;
    long pick = random.below(total);
    const Zone *zone = &zones[0];
    for (const Zone &z : zones) {
        if (pick < z.weight) {
            zone = &z;
            break;
        }
        pick -= z.weight;
    }
    Hypocentre h;
    h.lat = std::clamp(zone->lat + random.normal(zone->spread), -89.0, 89.0);
    const double stretch = 1.0 / std::max(0.2, std::cos(h.lat * std::numbers::pi / 180.0));
    h.lon = zone->lon + random.normal(zone->spread) * stretch;
    if (h.lon > 180.0) h.lon -= 360.0;
    if (h.lon <= -180.0) h.lon += 360.0;
    // Squaring the draw puts most events near the top of the zone.
    const double u = random.uniform();
    h.depth = zone->top + (zone->bottom - zone->top) * u * u;
    return h;
}

double draw_magnitude(Random &random) { return std::min(7.0, 3.6 + random.exponential(1.0 / std::numbers::ln10)); }

}  // namespace lggen
