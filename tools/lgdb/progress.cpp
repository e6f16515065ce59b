// lgdb's progress line (see progress.h).
#include "progress.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace lgdb {

namespace {

// Shows a running count of records on one line of standard error, and can take that count from the
// library while a long call runs. ProgressWatch lends the library count_, and its own thread reads
// it every tenth of a second and passes it to Progress::update, which drops figures that come too
// soon. Progress has no lock, so the destructor joins the thread before using the line itself.
constexpr std::chrono::milliseconds kInterval(250);

}  // namespace

Progress::Progress(std::string what, long total) : what_(std::move(what)), total_(total), on_(isatty(2) != 0) {}

void Progress::update(long done) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kInterval) return;
    last_ = now;
    drawn_ = true;
    // \r returns to the first column and \033[K erases the rest, so a shorter text leaves no tail.
    if (total_ > 0)
        std::fprintf(stderr, "\r\033[K%s: %ld of %ld records", what_.c_str(), done, total_);
    else
        std::fprintf(stderr, "\r\033[K%s: %ld records", what_.c_str(), done);
    std::fflush(stderr);
}

void Progress::update(long done, long total) {
    total_ = total;
    update(done);
}

void Progress::clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

ProgressWatch::ProgressWatch(Progress &line) : line_(line) {
    dbset(dbinvalid(), dbPROGRESS, &count_);
    if (line_.shown()) thread_ = std::thread([this] { watch(); });
}

ProgressWatch::~ProgressWatch() {
    // Taken back first, as count_ dies with this object.
    dbset(dbinvalid(), dbPROGRESS, nullptr);
    if (thread_.joinable()) {
        {
            // Set under the mutex, so the watcher can't miss the wake between testing done_ and
            // sleeping.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
        // Where the call ended, so that a short one is seen to have run too.
        if (count_.total > 0) line_.update(count_.done, count_.total);
    }
    line_.clear();
}

void ProgressWatch::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
        // The library adds with atomic adds from its workers.
        const long done = std::atomic_ref<long>(count_.done).load(std::memory_order_relaxed);
        const long total = std::atomic_ref<long>(count_.total).load(std::memory_order_relaxed);
        if (total > 0) line_.update(done, total);
    }
}

}  // namespace lgdb
