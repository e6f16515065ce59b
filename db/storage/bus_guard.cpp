// The SIGBUS handler behind the bus-error guard: installed once per process,
// it jumps to the recovery point of the thread that touched a vanished page,
// and hands any other bus error to the disposition it replaced.
#include "bus_guard.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "p_db.h"

namespace lg_storage {

__attribute__((tls_model("initial-exec"))) thread_local constinit sigjmp_buf *bus_recovery = nullptr;

namespace {

std::atomic<bool> installed{false};
std::mutex install_lock;
// What SIGBUS did before the library took it; written once, under
// install_lock, before `installed` is published.
struct sigaction previous_action;

// Runs the replaced disposition as the kernel would have, had the library
// never installed its handler.
void forward(int sig, siginfo_t *info, void *context) {
    struct sigaction old = previous_action;
    const bool has_function = (old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != nullptr
                                                          : (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
    if (has_function) {
        if (old.sa_flags & SA_RESETHAND) {
            // The kernel would have reset the disposition on this delivery.
            previous_action.sa_flags &= ~(SA_SIGINFO | SA_RESETHAND);
            previous_action.sa_handler = SIG_DFL;
        }
        sigset_t mask = old.sa_mask, saved;
        if (!(old.sa_flags & SA_NODEFER)) sigaddset(&mask, sig);
        pthread_sigmask(SIG_BLOCK, &mask, &saved);
        if (old.sa_flags & SA_SIGINFO) old.sa_sigaction(sig, info, context);
        else old.sa_handler(sig);
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return;
    }
    // A bus error raised by a faulting access (si_code > 0) repeats when the
    // handler returns: with the old action back in place, the kernel then
    // does what it would have done (it ends the process, even when the
    // signal was ignored).  The process cannot outlive that, so giving up
    // the guard costs nothing.
    if (info && info->si_code > 0) {
        sigaction(sig, &old, nullptr);
        return;
    }
    // A bus error sent by a process: ignored stays ignored (and the guard
    // stays in place); the default action ends the process with this signal.
    if (old.sa_handler == SIG_IGN) return;
    sigaction(sig, &old, nullptr);
    raise(sig);
}

void on_bus_error(int sig, siginfo_t *info, void *context) {
    sigjmp_buf *recovery = bus_recovery;
    if (recovery) {
        // Cleared first, so that a fault on the way back is not caught again.
        bus_recovery = nullptr;
        siglongjmp(*recovery, 1);
    }
    const int saved_errno = errno;
    forward(sig, info, context);
    errno = saved_errno;
}

}  // namespace

bool guarded_copy(void *dst, const void *src, size_t n) {
    return run_guarded([&] { std::memmove(dst, src, n); });
}

bool guarded_place(char *dst, size_t width, const char *text, size_t n) {
    const size_t kept = n < width ? n : width;
    return run_guarded([&] {
        std::memmove(dst, text, kept);
        std::memset(dst + kept, ' ', width - kept);
    });
}

int bus_guard_install() {
    if (installed.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> hold(install_lock);
    if (installed.load(std::memory_order_relaxed)) return 0;
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER keeps SIGBUS unblocked in the handler, so the jump back
    // (which restores no signal mask) leaves the thread able to take the
    // next one.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    if (sigaction(SIGBUS, &action, &previous_action) != 0) {
        elog_log(1, "sigaction failed");
        return dbINVALID;
    }
    installed.store(true, std::memory_order_release);
    return 0;
}

}  // namespace lg_storage
