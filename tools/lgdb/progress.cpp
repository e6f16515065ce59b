// lgdb's progress line (see progress.h).
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace lgdb {

namespace {

constexpr std::chrono::milliseconds kInterval(250);

}  // namespace

Progress::Progress(std::string what, long total) : what_(std::move(what)), total_(total), on_(isatty(2) != 0) {}

void Progress::update(long done) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kInterval) return;
    last_ = now;
    drawn_ = true;
    if (total_ > 0)
        std::fprintf(stderr, "\r\033[K%s: %ld of %ld records", what_.c_str(), done, total_);
    else
        std::fprintf(stderr, "\r\033[K%s: %ld records", what_.c_str(), done);
    std::fflush(stderr);
}

void Progress::clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace lgdb
