// The calls that start and wait for worker threads.
#include "views/run_workers.h"

namespace lg_views {

WorkerThreadCalls worker_thread_calls = {pthread_create, pthread_join};

}  // namespace lg_views
