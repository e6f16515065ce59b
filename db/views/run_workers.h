// How the join and the subset run their workers: each in a thread of its
// own, or on the calling thread when its thread can't be started; and what
// becomes of a worker that can't be waited for.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <memory>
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

// Keeps p, and all it holds, for the rest of the process: never freed, and
// still reachable, so that a leak check does not count it.
void keep_for_good(const void *p);
template <class T>
void keep_for_good(std::unique_ptr<T> p) {
    keep_for_good(static_cast<const void *>(p.release()));
}

// Runs body once for every worker (each has a member `thread`), each in a
// thread of its own, and waits for them in order.  A worker whose thread
// can't be started is registered ("OP failed to create child thread #%ld
// for WHAT", with the system error) and run on the calling thread once the
// others are started: its range is done all the same and the rows are
// those the threads would have made.  A wait that fails is registered
// ("Failed to join thread #%ld in OP", with the system error) and the
// result is false: that worker may still be running, so the caller must
// neither read nor free what it was handed (keep_for_good) and fails.
// true when every worker's body has returned.
template <class Worker>
bool run_workers(std::vector<Worker> &workers, void *(*body)(void *), const char *op, const char *what) {
    std::vector<char> started(workers.size(), 0);
    for (size_t i = 0; i < workers.size(); i++) {
        const int rc = worker_thread_calls.start(&workers[i].thread, nullptr, body, &workers[i]);
        if (rc == 0) {
            started[i] = 1;
            continue;
        }
        errno = rc;
        elog_log(1, "%s failed to create child thread #%ld for %s", op, static_cast<long>(i), what);
    }
    for (size_t i = 0; i < workers.size(); i++)
        if (!started[i]) body(&workers[i]);
    bool finished = true;
    for (size_t i = 0; i < workers.size(); i++) {
        if (!started[i]) continue;
        const int rc = worker_thread_calls.wait(workers[i].thread, nullptr);
        if (rc == 0) continue;
        errno = rc;
        elog_log(1, "Failed to join thread #%ld in %s", static_cast<long>(i), op);
        finished = false;
    }
    return finished;
}

}  // namespace lg_views
