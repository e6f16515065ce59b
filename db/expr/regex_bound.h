// The bound on repetition in regular expressions, checked before regcomp:
// the matcher expands a counted repetition into copies of its operand, and
// the cost grows faster than the count ("a{1,32767}" alone takes seconds
// and gigabytes), so a short pattern could otherwise stall the process.
#pragma once

#include <string>

namespace lg_expr {

// How many copies of pattern parts the pattern's counted repetitions call
// for (POSIX extended syntax): a repeated part weighs its count ({m,n} is
// n, {m,} is m) times what its operand weighs, one per plain part; nested
// repetitions multiply, parts side by side add up, and plain text outside
// repetitions weighs nothing.  Saturates far above any bound.
long regex_repetition_cost(const std::string &pattern);

// Whether pattern is within dbMAX_REGEX_REPETITION; when not, *why says so.
bool regex_within_bound(const std::string &pattern, std::string *why);

}  // namespace lg_expr
