// The statistics lgdb summary prints for the values of one expression in
// one group, nulls already left out: mean, sample standard deviation,
// extremes and percentiles; and how a number is written so that a mean
// of 4.7 and 5.1 reads 4.9, not 4.8999999999999995.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lgdb {

struct Statistics {
    long values = 0;  // how many
    std::optional<double> mean, sd, min, max;
    std::vector<std::optional<double>> percentiles;  // in the order asked
};

// The statistics of values (in any order; sorted in place) with the
// percentiles asked (each 0 to 100).  The standard deviation divides by
// values - 1 and is left out for fewer than two values; a percentile p is
// read at rank (values - 1) * p / 100 of the sorted values, linearly
// between the two nearest.  With no values only the count is set.
Statistics statistics_of(std::vector<double> &values, const std::vector<double> &percentiles);

// How many decimals a number is written with: a fixed number, or as many
// as six significant digits need (none past the point when the whole part
// has six or more), trailing zeros dropped.
struct Decimals {
    int fixed = -1;  // -1: six significant digits
};
std::string number_text(double value, Decimals decimals);

// The decimals a print format such as "%7.2f" gives (2), or nullopt for
// one that is not of that form ("%ld", "%12.4e").
std::optional<int> format_decimals(const char *format);

}  // namespace lgdb
