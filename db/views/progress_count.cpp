// Per-thread progress counts of long operations (see progress_count.h).
#include "views/progress_count.h"

#include <atomic>

namespace lg_views {

namespace {

thread_local Dbprogress *progress_of_thread = nullptr;

}  // namespace

void set_progress(Dbprogress *progress) { progress_of_thread = progress; }

Dbprogress *thread_progress() { return progress_of_thread; }

void progress_start(Dbprogress *progress, long total) {
    if (!progress) return;
    // The fields are plain longs that another thread may read meanwhile, hence atomic_ref; with
    // relaxed order a reader may briefly see the new total beside the old done.
    std::atomic_ref<long>(progress->total).store(total, std::memory_order_relaxed);
    std::atomic_ref<long>(progress->done).store(0, std::memory_order_relaxed);
}

void progress_add(Dbprogress *progress, long n) {
    // No addition is lost when workers add at once: two adding 1,024 each raise done by 2,048.
    if (progress && n > 0) std::atomic_ref<long>(progress->done).fetch_add(n, std::memory_order_relaxed);
}

}  // namespace lg_views
