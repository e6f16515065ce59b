// What the path and file helpers share: path cleaning and splitting on
// std::string, so that callers can build paths of any length before the
// result is checked against the LG_PATH_MAX buffers of the C interface.
#pragma once

#include <string>
#include <string_view>

namespace lg_host {

// path without empty and "." components and, with dotdot set, without
// "name/.." pairs (never climbing above "/"; leading ".." of a relative
// path are kept).  "" stays "", and a relative path that cleans away
// entirely becomes ".".
std::string clean_path(std::string_view path, bool dotdot);

// The directory part and the last component of path, as dirbase gives them.
void split_path(std::string_view path, std::string &dir, std::string &base);

// path made absolute against the working directory and cleaned with
// dotdot; false (errno set) when the working directory can't be had.
bool absolute_path(std::string_view path, std::string &out);

// Copies s into a buffer of LG_PATH_MAX bytes, cut to fit; false when cut.
bool copy_path(const std::string &s, char *buf);

}  // namespace lg_host
