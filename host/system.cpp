// Small system helpers: record alignment, the number of processors this
// process may run on, and a sleep that signals do not cut short.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "p_host.h"

extern "C" {

long align_double(long n) { return (n + 7) & ~7L; }

long align_long(long n) { return (n + 7) & ~7L; }

// The affinity mask, not the machine's processor count: a process confined
// to a few processors (taskset, a container's cpuset) should start no more
// workers than it can run.
int sysncpu(void) {
    for (int ncpu = 1024; ncpu <= (1 << 20); ncpu *= 2) {
        cpu_set_t *set = CPU_ALLOC(ncpu);
        if (!set) break;
        size_t size = CPU_ALLOC_SIZE(ncpu);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0) {
            int n = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return n > 0 ? n : 1;
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;  // EINVAL: the mask is larger than ours
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

void snooze(double seconds) {
    if (!(seconds > 0)) return;  // also NaN
    struct timespec want;
    double whole = std::floor(seconds);
    constexpr double kMax = 1e15;  // some 30 million years; keeps tv_sec in range
    if (whole > kMax) whole = kMax;
    want.tv_sec = static_cast<time_t>(whole);
    want.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (want.tv_nsec > 999999999L) want.tv_nsec = 999999999L;
    struct timespec left;
    while (nanosleep(&want, &left) < 0 && errno == EINTR) want = left;
}

}  // extern "C"
