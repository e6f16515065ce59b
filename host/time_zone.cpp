// Time zones by name: the check on names (they come from outside input and
// become paths under the zone database), the built-in UTC zone, and the
// per-process cache of zones read from /usr/share/zoneinfo.
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

#include "p_host.h"
#include "p_time.h"

namespace lg_host {

namespace {

const char kZoneDir[] = "/usr/share/zoneinfo/";

std::shared_ptr<const Zone> make_fixed(const char *abbr) {
    auto z = std::make_shared<Zone>();
    z->name = abbr;
    z->types.push_back(TimeType{0, false, abbr});
    return z;
}

struct ZoneCache {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const Zone>> zones;
};

ZoneCache &the_cache() {
    static ZoneCache *c = new ZoneCache;  // never destroyed: usable from exit handlers
    return *c;
}

}  // namespace

bool valid_zone_name(const char *name) {
    if (!name || !*name) return false;
    size_t n = std::strlen(name);
    if (n > 255) return false;
    bool component_empty = true;
    for (const char *p = name; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/') {
            if (component_empty) return false;  // leading "/" or "//"
            component_empty = true;
        } else if (std::isalnum(c) || c == '_' || c == '+' || c == '-') {
            component_empty = false;
        } else {
            return false;  // "." among them, so no ".." can climb out
        }
    }
    return !component_empty;
}

bool is_utc_name(const char *name) {
    return !name || !*name || !strcasecmp(name, "UTC") || !strcasecmp(name, "GMT") || !strcasecmp(name, "Z");
}

std::shared_ptr<const Zone> find_zone(const char *name, std::string &why) {
    static const std::shared_ptr<const Zone> utc = make_fixed("UTC");
    static const std::shared_ptr<const Zone> gmt = make_fixed("GMT");
    if (is_utc_name(name)) return name && !strcasecmp(name, "GMT") ? gmt : utc;
    if (!valid_zone_name(name)) {
        // A character, not "'": GCC 12 at -O3 takes a one-character literal
        // put before a temporary for a copy that may overlap itself.
        why = '\'' + quoted_text(name) + "' is not a time zone name";
        return nullptr;
    }
    ZoneCache &c = the_cache();
    {
        std::lock_guard<std::mutex> g(c.lock);
        auto it = c.zones.find(name);
        if (it != c.zones.end()) return it->second;
    }
    // Read outside the lock; two threads racing on one new zone both read
    // it and the first to finish is kept.  Failures are not cached, so a
    // zone installed later is found.
    auto z = std::make_shared<Zone>();
    std::string reason;
    if (!read_tzfile(std::string(kZoneDir) + name, *z, reason)) {
        why = "unknown time zone '" + std::string(name) + "' (" + reason + ")";
        return nullptr;
    }
    z->name = name;
    std::lock_guard<std::mutex> g(c.lock);
    return c.zones.emplace(name, std::move(z)).first->second;
}

std::string quoted_text(const char *s) {
    if (!s) return "(null)";
    size_t n = std::strlen(s);
    if (n <= 80) return s;
    return std::string(s, 77) + "...";
}

}  // namespace lg_host
