// Benchmark support: every malloc, calloc and realloc of the process (the
// library's included) is counted, so that a benchmark can show how many
// allocations its loop made.  Linking this in replaces the allocator's
// entry points for the whole program.
#pragma once

namespace lgbench {

// Allocations made so far by the process.
long allocations();

}  // namespace lgbench
