// The geographic rows of the function table: distance, azimuth and the
// point reached along a great circle, in degrees, and the geographic and
// seismic regions of a point.
#include <cstring>

#include "expr/p_funct.h"
#include "p_host.h"

namespace lg_funct {

double distance(double lat1, double lon1, double lat2, double lon2) {
    double delta = 0, az = 0;
    dist(radians(lat1), radians(lon1), radians(lat2), radians(lon2), &delta, &az);
    return degrees(delta);
}

double azimuth(double lat1, double lon1, double lat2, double lon2) {
    double delta = 0, az = 0;
    dist(radians(lat1), radians(lon1), radians(lat2), radians(lon2), &delta, &az);
    return degrees(az);
}

double latitude(double lat, double lon, double delta, double az) {
    double lat2 = 0, lon2 = 0;
    latlon(radians(lat), radians(lon), radians(delta), radians(az), &lat2, &lon2);
    return degrees(lat2);
}

double longitude(double lat, double lon, double delta, double az) {
    double lat2 = 0, lon2 = 0;
    latlon(radians(lat), radians(lon), radians(delta), radians(az), &lat2, &lon2);
    return degrees(lon2);
}

double deg2km(double a) { return ::deg2km(a); }
double km2deg(double a) { return ::km2deg(a); }

long lgrnumber(double lat, double lon) { return grnumber(lat, lon); }

long srn(double lat, double lon) { return srnumber(grnumber(lat, lon)); }

// The region names are filled into the host's 136-byte buffers; an unknown
// number leaves the buffer empty, so the name is then the empty text.
char *gregion(double lat, double lon) {
    char name[136] = "";
    grname(grnumber(lat, lon), name);
    return lg_strdup(name, "gregion");
}

char *sregion(double lat, double lon) {
    char name[136] = "";
    srname(srnumber(grnumber(lat, lon)), name);
    return lg_strdup(name, "sregion");
}

}  // namespace lg_funct
