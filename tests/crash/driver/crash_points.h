// The fault injector of the crash driver.  Every call that changes a file or
// its name (write, writev, pwrite, pwritev, ftruncate, truncate, rename,
// link, unlink and their *at and 64-bit forms, fsync, fdatasync, msync,
// copy_file_range) is counted wherever in the process it is made through
// its symbol, and the process ends at once with SIGKILL just before or just
// after the Nth:
//
//   LG_CRASH_AT=N               the call to die at; unset or 0: count only
//   LG_CRASH_WHEN=before|after  which side of it (before when unset)
//   LG_CRASH_CALLS=FILE         one line "K NAME" appended to FILE as each
//                               call is entered, for the sweep to know how
//                               far to go and to name the call it killed at
//
// The C library's own stdio writes (printf to standard output) go to its
// internal entry and are not counted: they change no table.
//
// The definitions live in the driver executable itself, exported, so that
// they come before the C library's in every lookup (the shared library's
// calls too) and, in the sanitizer build, before the sanitizer runtime's
// interceptors, to which they then forward (dlsym RTLD_NEXT finds the next
// definition after the executable's: the runtime's where it intercepts the
// call, the C library's otherwise).
#pragma once

#include <sys/types.h>

namespace crash {

// Writes n bytes to fd without counting them: the driver's own reports
// (acknowledged appends, readiness) are no part of what is driven.
bool uncounted_write(int fd, const void *bytes, size_t n);

// The calls counted so far in this process.
long counted_calls();

}  // namespace crash
