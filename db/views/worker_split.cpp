// How many workers a join or subset starts and which records each takes:
// at most twice as many as processors, at least 100 records each (more
// for a reader whose work per record is light).
#include <cstdlib>

#include "views/p_views.h"

namespace lg_views {

long max_workers() {
    if (std::getenv("DBNOTHREADS")) return 1;
    const long cpus = sysncpu();
    return cpus > 0 ? 2 * cpus : 2;
}

WorkerSplit split_records(long n, long maxthreads, long least) {
    WorkerSplit split;
    split.perthread = n / (maxthreads > 0 ? maxthreads : 1);
    if (split.perthread < least) split.perthread = least;
    split.nthreads = n / split.perthread + 1;
    return split;
}

}  // namespace lg_views
