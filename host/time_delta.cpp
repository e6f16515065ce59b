// Rendering a duration (strtdelta): the largest unit that is not zero sets
// the shape, "4.500 seconds", "3:04.500 minutes", "2:03:04.500 hours",
// "1 day 2:03:04.500"; a negative duration gets a leading "-".
#include <cmath>
#include <cstdio>

#include "p_host.h"
#include "p_time.h"

extern "C" char *strtdelta(double dt) {
    char buf[80];
    if (!std::isfinite(dt) || std::fabs(dt) >= lg_host::kRenderLimit) {
        std::snprintf(buf, sizeof buf, "%.15g seconds", dt);
        return lg_strdup(buf, "time text");
    }
    // Rounded as a magnitude, so that -x reads as x with a minus sign.
    long long ms = static_cast<long long>(lg_host::rounded_milliseconds(std::fabs(dt)));
    const char *sign = dt < 0 && ms > 0 ? "-" : "";
    long long days = ms / 86400000;
    int hours = static_cast<int>(ms / 3600000 % 24);
    int minutes = static_cast<int>(ms / 60000 % 60);
    int seconds = static_cast<int>(ms / 1000 % 60);
    int millis = static_cast<int>(ms % 1000);
    if (days > 0)
        std::snprintf(buf, sizeof buf, "%s%lld %s %d:%02d:%02d.%03d", sign, days, days == 1 ? "day" : "days", hours,
                      minutes, seconds, millis);
    else if (hours > 0)
        std::snprintf(buf, sizeof buf, "%s%d:%02d:%02d.%03d hours", sign, hours, minutes, seconds, millis);
    else if (minutes > 0)
        std::snprintf(buf, sizeof buf, "%s%d:%02d.%03d minutes", sign, minutes, seconds, millis);
    else
        std::snprintf(buf, sizeof buf, "%s%d.%03d seconds", sign, seconds, millis);
    return lg_strdup(buf, "time text");
}
