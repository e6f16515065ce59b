// The bus-error guard of record reads and writes: a table file shortened by
// another process makes touching its vanished pages raise SIGBUS, and the
// guard turns that into a jump back to the call that touched them.
#pragma once

#include <setjmp.h>

#include <cstddef>

namespace lg_storage {

// Every guarded access is a stretch run by run_guarded below, the one
// place that sets a recovery point: it arms the guard for the stretch,
// and a bus error inside it jumps back there and makes run_guarded answer
// false.  Callers keep the stretches to plain reads and copies of mapped
// bytes (field_read.h reads fields that way) and do anything that
// allocates, locks or reports outside them.
//
// bus_recovery is the innermost recovery point of this thread, or null
// while no stretch is under way.  The SIGBUS handler jumps to it; a signal
// that finds it null is not the library's and goes to the previous
// disposition.  Initial-exec: reaching it is one load relative to the
// thread pointer, with no call to find the thread's block (that call would
// also be unsafe in the handler for a thread that never touched the
// variable).
extern __attribute__((tls_model("initial-exec"))) thread_local constinit sigjmp_buf *bus_recovery;

// Installs the SIGBUS handler the first time it is called in the process;
// afterwards it is one load and no system call.  0, or dbINVALID after
// registering "sigaction failed" (the next call tries again).
int bus_guard_install();

// Runs body() as one guarded stretch: true when it ran to its end, false
// when a bus error cut it short.  The guard must be installed.  Nothing
// with a destructor may be alive in body across its accesses (the jump
// back skips destructors), and what body wrote before the fault is not to
// be trusted.  Stretches nest: an inner one puts the outer recovery point
// back when it ends, either way.
//
// sigsetjmp does not save the signal mask (that would be a system call per
// stretch); the handler runs with SIGBUS left unblocked, so nothing needs
// restoring after the jump.  Out of line, so that the recovery point is a
// frame of its own and the caller's locals need no volatile; one stretch
// costs a sigsetjmp, so a loop over many records runs them in chunks
// under one stretch rather than one stretch each.
template <class Body>
__attribute__((noinline)) bool run_guarded(Body &&body) {
    sigjmp_buf recovery;
    sigjmp_buf *const outer = bus_recovery;
    if (sigsetjmp(recovery, 0)) {
        bus_recovery = outer;
        return false;
    }
    bus_recovery = &recovery;
    body();
    bus_recovery = outer;
    return true;
}

// Field text is converted on a copy, so that the guarded stretches are
// plain copies: on the stack up to this size, on the heap beyond.
constexpr long kGuardedFieldCopy = 1024;

// One guarded stretch each, for calls that touch a mapping once: copies n
// bytes from src to dst (raw), or places text of n bytes in a field of
// width bytes (cut, or padded with blanks).  false when a bus error cut
// the copy short.  The guard must be installed.
bool guarded_copy(void *dst, const void *src, size_t n);
bool guarded_place(char *dst, size_t width, const char *text, size_t n);

}  // namespace lg_storage
