// The calls that start and wait for worker threads, and the store of what
// workers that could not be waited for were handed.
#include "views/run_workers.h"

#include <mutex>

namespace lg_views {

WorkerThreadCalls worker_thread_calls = {pthread_create, pthread_join};

void keep_for_good(const void *p) {
    // Never destroyed, not even at exit: a worker nobody waited for may
    // still be using what is kept here.
    static std::mutex *lock = new std::mutex;
    static std::vector<const void *> *kept = new std::vector<const void *>;
    std::lock_guard<std::mutex> g(*lock);
    kept->push_back(p);
}

}  // namespace lg_views
