// Test support of the views suites: the calls that start and wait for
// worker threads replaced, so that a start or a wait fails on purpose.
#pragma once

#include <pthread.h>

#include <cerrno>

#include "views/run_workers.h"

namespace viewstest {

// Replaces the calls that start and wait for worker threads while it
// lives.  Start call number fail_start (counted from 0 in each operator;
// kEvery: all) fails with EAGAIN, as with no threads left; wait call
// fail_wait waits for the thread and then reports ESRCH, as a wait on a
// handle gone bad would, so that nothing is left running.
class FailingThreads {
  public:
    static constexpr long kNone = -1, kEvery = -2;
    FailingThreads(long fail_start, long fail_wait) : saved_(lg_views::worker_thread_calls) {
        fail_start_ = fail_start;
        fail_wait_ = fail_wait;
        starts = waits = 0;
        lg_views::worker_thread_calls = {start, wait};
    }
    ~FailingThreads() { lg_views::worker_thread_calls = saved_; }
    FailingThreads(const FailingThreads &) = delete;
    FailingThreads &operator=(const FailingThreads &) = delete;

    // Calls made so far: both are made by the operator's own thread.
    static inline long starts = 0, waits = 0;

  private:
    static int start(pthread_t *thread, const pthread_attr_t *attr, void *(*body)(void *), void *arg) {
        const long n = starts++;
        if (fail_start_ == kEvery || n == fail_start_) return EAGAIN;
        return pthread_create(thread, attr, body, arg);
    }
    static int wait(pthread_t thread, void **result) {
        const long n = waits++;
        const int rc = pthread_join(thread, result);
        if (rc != 0) return rc;
        return n == fail_wait_ ? ESRCH : 0;
    }

    static inline long fail_start_ = kNone, fail_wait_ = kNone;
    lg_views::WorkerThreadCalls saved_;
};

}  // namespace viewstest
