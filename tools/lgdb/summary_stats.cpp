// Statistics of a group's values and the writing of numbers (see
// summary_stats.h).
#include "summary_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lgdb {

Statistics statistics_of(std::vector<double> &values, const std::vector<double> &percentiles) {
    Statistics s;
    s.values = static_cast<long>(values.size());
    s.percentiles.assign(percentiles.size(), std::nullopt);
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    // Long double sums keep the mean of many values close to exact; the
    // deviation is summed about the mean, not from the sum of squares,
    // which loses everything for values far from zero (epoch times).
    long double sum = 0;
    for (double v : values) sum += v;
    const long double mean = sum / static_cast<long double>(values.size());
    s.mean = static_cast<double>(mean);
    if (values.size() > 1) {
        long double squares = 0;
        for (double v : values) squares += (v - mean) * (v - mean);
        s.sd = static_cast<double>(std::sqrt(squares / static_cast<long double>(values.size() - 1)));
    }
    s.min = values.front();
    s.max = values.back();
    for (size_t i = 0; i < percentiles.size(); i++) {
        const double rank = static_cast<double>(values.size() - 1) * percentiles[i] / 100;
        const size_t below = static_cast<size_t>(std::floor(rank));
        const size_t above = std::min(below + 1, values.size() - 1);
        const double part = rank - static_cast<double>(below);
        s.percentiles[i] = part == 0 ? values[below] : values[below] + part * (values[above] - values[below]);
    }
    return s;
}

std::string number_text(double value, Decimals decimals) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    char buf[400];
    if (decimals.fixed >= 0) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals.fixed, value);
    } else {
        int places = 0;
        if (value != 0) places = std::clamp(5 - static_cast<int>(std::floor(std::log10(std::fabs(value)))), 0, 17);
        std::snprintf(buf, sizeof buf, "%.*f", places, value);
        // 4.900000 -> 4.9; 12.000 -> 12.
        if (std::strchr(buf, '.')) {
            char *end = buf + std::strlen(buf);
            while (end[-1] == '0') *--end = 0;
            if (end[-1] == '.') *--end = 0;
        }
    }
    std::string text = buf;
    // -0.00 is 0.00: a mean that rounds to zero has no sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::optional<int> format_decimals(const char *format) {
    if (!format) return std::nullopt;
    const char *p = std::strchr(format, '%');
    if (!p) return std::nullopt;
    p++;
    while (*p && std::strchr("-+ #0", *p)) p++;
    while (*p >= '0' && *p <= '9') p++;
    if (*p != '.') return std::nullopt;
    p++;
    // "%7.f" has no digits after the point: none, as printf reads it.
    long places = 0;
    while (*p >= '0' && *p <= '9' && places <= 17) places = places * 10 + (*p++ - '0');
    if ((*p != 'f' && *p != 'F') || places > 17) return std::nullopt;
    return static_cast<int>(places);
}

}  // namespace lgdb
