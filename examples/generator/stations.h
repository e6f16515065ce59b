// The made-up network of the generated databases: twenty stations on
// land around the world, each with three broadband channels.
#pragma once

namespace lggen {

struct Station {
    const char *sta;
    const char *staname;
    double lat, lon;  // degrees
    double elev;      // kilometres above sea level
};

struct Channel {
    const char *chan;
    double hang, vang;  // orientation, degrees
    const char *descrip;
};

extern const Station stations[];
extern const int station_count;
extern const Channel channels[];
extern const int channel_count;

// Stations and channels start recording on this day (yyyyddd) and every
// station record carries it.
constexpr long network_ondate = 2020001;

// The channel id of channel c of station s: the sitechan records are
// numbered station by station from 1.
inline long chanid(int s, int c) { return static_cast<long>(s) * 3 + c + 1; }

}  // namespace lggen
