// Per-thread deadlines of long operations (see deadline.h).  Per thread,
// so that a server's request threads each bound their own work.
#include "views/deadline.h"

#include <chrono>

#include "p_resolve.h"

namespace lg_views {

namespace {

thread_local int64_t deadline_ns = 0;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void set_deadline(double seconds) {
    // Written this way round, a NaN clears it too; a span past the
    // clock's reach is the furthest deadline there is.
    if (!(seconds > 0)) {
        deadline_ns = 0;
        return;
    }
    const double ns = seconds * 1e9;
    const int64_t now = now_ns();
    deadline_ns = ns >= static_cast<double>(INT64_MAX - now) ? INT64_MAX : now + static_cast<int64_t>(ns);
}

int64_t thread_deadline() { return deadline_ns; }

bool deadline_passed(int64_t deadline) { return deadline != 0 && now_ns() >= deadline; }

void register_cut_off(const char *op, const char *what) {
    elog_log(0, "%s %s cut off: its deadline (dbDEADLINE) passed", op, what);
}

}  // namespace lg_views
