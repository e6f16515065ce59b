// Fuzz target for reading times: any bytes, as a terminated text, through
// zstr2epoch; a text that reads must agree with is_epoch_string, and its
// strtime rendering must show the millisecond "%.3f" shows (one rounding)
// and read back to the same millisecond and text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    double t = 0;
    int status = zstr2epoch(text.c_str(), &t);
    double u = 0;
    int is_time = is_epoch_string(text.c_str(), &u);
    if ((status == 0) != (is_time != 0)) std::abort();
    if (status == 0) {
        if (!std::isfinite(t) || t != u) std::abort();
        char *s = strtime(t);
        // Rounded once: the millisecond shown is the one "%.3f" shows.
        char number[64];
        std::snprintf(number, sizeof number, "%.3f", t);
        const char *point = std::strchr(number, '.');
        long long ms = std::llabs(std::strtoll(number, nullptr, 10)) * 1000 + std::strtoll(point + 1, nullptr, 10);
        if (number[0] == '-') ms = -ms;
        char want[4];
        std::snprintf(want, sizeof want, "%03lld", ((ms % 1000) + 1000) % 1000);
        const size_t n = std::strlen(s);
        if (n < 3 || std::strcmp(s + n - 3, want) != 0) std::abort();
        double back = str2epoch(s);
        if (!(std::fabs(back - t) <= 0.0005 + 1e-6)) std::abort();
        char *again = strtime(back);
        if (std::strcmp(s, again) != 0) std::abort();
        std::free(again);
        std::free(s);
    } else if (!(std::isinf(t) && t > 0)) {
        std::abort();
    }
    elog_clear_register(0);
    return 0;
}
