// Flinn-Engdahl regions (1995 revision): the geographic region of a point,
// region names, and the seismic regions they make up, from the published
// tables compiled into the library and read at first use.
//
// Lookup rules: longitude is brought into (-180, 180], so 180 E and 180 W
// are both looked up as 180 E (the published test points need exactly
// that).  The quadrant comes from the signs of latitude and longitude, where
// zero (and -0.0) counts as north and east; both are truncated to whole
// degrees of their absolute values, and the point belongs to the last entry
// of its latitude row starting at or west of that longitude.  Latitudes 90
// and -90 use the rows for 90 degrees; latitudes beyond them, and NaN or
// infinite values, are no point and give -1.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "geo/p_geo.h"
#include "p_host.h"

namespace {

constexpr int kNameBuffer = 136;  // callers' buffers
constexpr int kRows = 91;         // whole degrees of latitude 0..90

struct Quadrant {
    int row0[kRows + 1];              // entries of latitude row i: [row0[i], row0[i+1])
    std::vector<short> lon;           // where each entry begins (whole degrees)
    std::vector<short> region;
};

struct Regions {
    Quadrant quad[4];  // north-east, north-west, south-east, south-west
    std::vector<std::string> names;          // geographic region n at n - 1
    std::vector<int> seismic;                // seismic region of geographic region n at n - 1
    std::vector<std::string> seismic_names;  // seismic region n at n - 1
};

std::vector<long> numbers(std::string_view text) {
    std::vector<long> out;
    std::string s(text);
    const char *p = s.c_str();
    for (;;) {
        char *e = nullptr;
        long v = std::strtol(p, &e, 10);
        if (e == p) break;
        out.push_back(v);
        p = e;
    }
    return out;
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        out.push_back(line);
        pos = end + 1;
    }
    return out;
}

bool load(Regions *r, std::string *why) {
    using lg_geo::embedded_text;
    for (const std::string &l : lines(embedded_text("flinn-engdahl/names.asc")))
        if (!l.empty()) r->names.push_back(l);
    const int nreg = static_cast<int>(r->names.size());
    if (nreg == 0) {
        *why = "no region names";
        return false;
    }
    std::vector<long> counts = numbers(embedded_text("flinn-engdahl/quadsidx.asc"));
    if (counts.size() != 4 * kRows) {
        *why = "quadsidx.asc does not hold 4 x 91 counts";
        return false;
    }
    const char *files[4] = {"flinn-engdahl/nesect.asc", "flinn-engdahl/nwsect.asc", "flinn-engdahl/sesect.asc",
                            "flinn-engdahl/swsect.asc"};
    for (int q = 0; q < 4; q++) {
        std::vector<long> v = numbers(embedded_text(files[q]));
        Quadrant &qd = r->quad[q];
        size_t n = 0;
        for (int i = 0; i < kRows; i++) {
            qd.row0[i] = static_cast<int>(n);
            if (counts[q * kRows + i] <= 0) {
                *why = std::string(files[q]) + ": a latitude row without entries";
                return false;
            }
            n += counts[q * kRows + i];
        }
        qd.row0[kRows] = static_cast<int>(n);
        if (v.size() != 2 * n) {
            *why = std::string(files[q]) + ": entry count differs from quadsidx.asc";
            return false;
        }
        for (size_t k = 0; k < n; k++) {
            long lon = v[2 * k], reg = v[2 * k + 1];
            if (lon < 0 || lon > 180 || reg < 1 || reg > nreg) {
                *why = std::string(files[q]) + ": an entry out of range";
                return false;
            }
            qd.lon.push_back(static_cast<short>(lon));
            qd.region.push_back(static_cast<short>(reg));
        }
        for (int i = 0; i < kRows; i++) {
            if (qd.lon[qd.row0[i]] != 0) {
                *why = std::string(files[q]) + ": a latitude row not starting at longitude 0";
                return false;
            }
        }
    }
    // seismic-regions.txt: ranges "first last seismic", then "# n NAME" lines.
    r->seismic.assign(nreg, 0);
    for (const std::string &l : lines(embedded_text("flinn-engdahl/seismic-regions.txt"))) {
        if (l.empty()) continue;
        if (l[0] == '#') {
            const char *p = l.c_str() + 1;
            char *e = nullptr;
            long n = std::strtol(p, &e, 10);
            if (e == p || *e != ' ') continue;  // a comment, not a name
            while (*e == ' ') e++;
            if (n < 1 || n > 1000 || !*e) continue;
            if (static_cast<long>(r->seismic_names.size()) < n) r->seismic_names.resize(n);
            r->seismic_names[n - 1] = e;
            continue;
        }
        std::vector<long> v = numbers(l);
        if (v.size() != 3 || v[0] < 1 || v[1] > nreg || v[0] > v[1] || v[2] < 1) {
            *why = "seismic-regions.txt: bad line \"" + l + "\"";
            return false;
        }
        for (long g = v[0]; g <= v[1]; g++) r->seismic[g - 1] = static_cast<int>(v[2]);
    }
    for (int g = 0; g < nreg; g++) {
        int s = r->seismic[g];
        if (s < 1 || s > static_cast<int>(r->seismic_names.size()) || r->seismic_names[s - 1].empty()) {
            *why = "seismic-regions.txt: geographic region " + std::to_string(g + 1) + " has no named seismic region";
            return false;
        }
    }
    return true;
}

const Regions *regions(const char *caller) {
    static std::once_flag once;
    static const Regions *built = nullptr;  // never freed: other threads may read it at exit
    static std::string *failure = nullptr;
    std::call_once(once, [] {
        auto *r = new Regions;
        std::string why;
        if (load(r, &why)) {
            built = r;
        } else {
            delete r;
            failure = new std::string(why);
        }
    });
    if (!built) elog_log(0, "%s: no Flinn-Engdahl tables: %s", caller, failure->c_str());
    return built;
}

char *copy_name(const std::string &name, char *buf) {
    size_t n = std::min(name.size(), static_cast<size_t>(kNameBuffer - 1));
    std::memcpy(buf, name.data(), n);
    buf[n] = '\0';
    return buf;
}

}  // namespace

extern "C" {

int grnumber(double lat, double lon) {
    const Regions *r = regions("grnumber");
    if (!r) return -1;
    if (!(lat >= -90 && lat <= 90) || !std::isfinite(lon)) {
        elog_log(0, "grnumber: latitude %g, longitude %g is not a point on the earth", lat, lon);
        return -1;
    }
    if (lon > 180 || lon <= -180) {
        lon = std::fmod(lon, 360.0);
        if (lon > 180) lon -= 360;
        if (lon <= -180) lon += 360;
    }
    int q = (lat >= 0 ? 0 : 2) + (lon >= 0 ? 0 : 1);
    const Quadrant &qd = r->quad[q];
    int row = static_cast<int>(std::fabs(lat));
    short ilon = static_cast<short>(std::fabs(lon));
    const short *first = qd.lon.data() + qd.row0[row], *last = qd.lon.data() + qd.row0[row + 1];
    const short *it = std::upper_bound(first, last, ilon) - 1;  // rows start at 0, so it >= first
    return qd.region[it - qd.lon.data()];
}

char *grname(int n, char *buf) {
    const Regions *r = regions("grname");
    if (r && n >= 1 && n <= static_cast<int>(r->names.size())) return copy_name(r->names[n - 1], buf);
    if (r) elog_log(0, "grname: no geographic region %d (regions are 1 to %zu)", n, r->names.size());
    buf[0] = '\0';
    return buf;
}

int srnumber(int grn) {
    const Regions *r = regions("srnumber");
    if (!r) return -1;
    if (grn < 1 || grn > static_cast<int>(r->seismic.size())) {
        elog_log(0, "srnumber: no geographic region %d (regions are 1 to %zu)", grn, r->seismic.size());
        return -1;
    }
    return r->seismic[grn - 1];
}

char *srname(int n, char *buf) {
    const Regions *r = regions("srname");
    if (r && n >= 1 && n <= static_cast<int>(r->seismic_names.size())) return copy_name(r->seismic_names[n - 1], buf);
    if (r) elog_log(0, "srname: no seismic region %d (regions are 1 to %zu)", n, r->seismic_names.size());
    buf[0] = '\0';
    return buf;
}

}  // extern "C"
