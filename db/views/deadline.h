// The deadline a thread sets with dbset(dbDEADLINE) for the long
// operations it starts: the operator reads it once on the calling thread
// and hands it to its workers, which compare it with the clock between
// chunks of records.
#pragma once

#include <cstdint>

namespace lg_views {

// Sets the calling thread's deadline seconds from now; seconds <= 0 (or
// not a number) clears it.
void set_deadline(double seconds);
// The calling thread's deadline as steady-clock nanoseconds, 0 for none.
int64_t thread_deadline();
// Whether deadline (as thread_deadline gives it; 0: none) has passed.
bool deadline_passed(int64_t deadline);

// The records a loop does between two looks at the clock.
constexpr long kDeadlineChunk = 1024;

// Registers, once for the call, that operator op (its step text what) was
// cut off: "OP WHAT cut off: its deadline (dbDEADLINE) passed".  Callers
// that answer requests look for "cut off: its deadline" in it.
void register_cut_off(const char *op, const char *what);

}  // namespace lg_views
