// The station list.  Names and places are invented for the examples; the
// spread over the continents gives every source a few stations near it.
#include "stations.h"

namespace lggen {

// Constant tables of the network, read by index: a station's place here and a channel's place
// below together give its chanid, so reordering either renumbers the channels. The catalogue picks
// among the 12 nearest stations, so at least 12 must remain.
const Station stations[] = {
    {"ST01", "Alder Pass", 46.8123, 9.2441, 1.920},
    {"ST02", "Brennock Moor", 54.4712, -2.9134, 0.412},
    {"ST03", "Cair Valley", 38.2851, -3.6612, 0.735},
    {"ST04", "Dunmere Flats", 61.2034, 24.8823, 0.118},
    {"ST05", "Eskar Plateau", 43.5291, 76.4402, 1.244},
    {"ST06", "Fenwick Hollow", 35.8913, 139.1127, 0.563},
    {"ST07", "Garrow Hills", -33.6120, 150.2215, 0.892},
    {"ST08", "Holloway Basin", -23.4817, 133.9012, 0.610},
    {"ST09", "Ironwood Camp", 64.8512, -147.5523, 0.211},
    {"ST10", "Juniper Mesa", 35.1234, -106.3321, 1.802},
    {"ST11", "Kestrel Lake", 49.1833, -95.6211, 0.330},
    {"ST12", "Larkspur Ridge", 38.9312, -122.4121, 0.455},
    {"ST13", "Marrow Crest", -15.8412, -47.9913, 1.105},
    {"ST14", "Northby Fell", -34.6123, -64.3312, 0.205},
    {"ST15", "Oxley Rise", -1.2931, 36.7412, 1.670},
    {"ST16", "Pellam Kopje", -25.8812, 27.6621, 1.420},
    {"ST17", "Quarry Gap", 28.6123, 77.1124, 0.231},
    {"ST18", "Rookhaven", 9.0231, 38.7512, 2.350},
    {"ST19", "Saltmarsh Down", 40.8912, 111.6512, 1.060},
    {"ST20", "Thornby Cay", 18.2112, -66.4313, 0.310},
};
const int station_count = sizeof stations / sizeof stations[0];

// The catalogue puts P on index 0 with the name BHZ and S on index 2 with BHE, so this order must
// hold.
const Channel channels[] = {
    {"BHZ", 0.0, 0.0, "broadband vertical"},
    {"BHN", 0.0, 90.0, "broadband north"},
    {"BHE", 90.0, 90.0, "broadband east"},
};
// chanid() multiplies by a literal 3; with a fourth channel, chanid(0, 3) and chanid(1, 0) would
// both be 4.
const int channel_count = sizeof channels / sizeof channels[0];

}  // namespace lggen
