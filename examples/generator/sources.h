// Where the generated earthquakes happen: a few made-up source zones
// along the plate boundaries, each with its spread and range of depths.
#pragma once

#include "random.h"

namespace lggen {

struct Hypocentre {
    double lat, lon;  // degrees
    double depth;     // kilometres
};

// A hypocentre in one of the zones, the zone chosen by its weight.
Hypocentre draw_hypocentre(Random &random);

// A body-wave magnitude: few large events for many small ones (a
// b-value of 1), from 3.6 up to 7.0.
double draw_magnitude(Random &random);

}  // namespace lggen
