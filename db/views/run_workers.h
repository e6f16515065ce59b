// How the join and the subset run their workers, each in a thread of its
// own, through calls a test may replace.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <vector>

#include "p_resolve.h"

namespace lg_views {

// The calls that start a worker's thread and wait for it: pthread_create
// and pthread_join, unless a test has put others here to make them fail.
// Changed only while no operator runs.
struct WorkerThreadCalls {
    int (*start)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    int (*wait)(pthread_t, void **);
};
extern WorkerThreadCalls worker_thread_calls;

// Starts a thread running body for every worker (each has members thread,
// running and joined), then waits for each in order.  A worker that can't
// be started, or whose wait fails, is registered ("OP failed to create
// child thread #%ld for WHAT", "Failed to join thread #%ld in OP", with the
// system error) and left with running or joined false.
template <class Worker>
void run_workers(std::vector<Worker> &workers, void *(*body)(void *), const char *op, const char *what) {
    for (size_t i = 0; i < workers.size(); i++) {
        const int rc = worker_thread_calls.start(&workers[i].thread, nullptr, body, &workers[i]);
        if (rc != 0) {
            errno = rc;
            elog_log(1, "%s failed to create child thread #%ld for %s", op, static_cast<long>(i), what);
            continue;
        }
        workers[i].running = true;
    }
    for (size_t i = 0; i < workers.size(); i++) {
        if (!workers[i].running) continue;
        const int rc = worker_thread_calls.wait(workers[i].thread, nullptr);
        if (rc != 0) {
            errno = rc;
            elog_log(1, "Failed to join thread #%ld in %s", static_cast<long>(i), op);
            continue;
        }
        workers[i].joined = true;
    }
}

}  // namespace lg_views
