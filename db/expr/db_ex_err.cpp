// The evaluation failure count, one per thread: evaluations running at once
// in several threads, and an aggregate's evaluations nested inside another,
// each count their own failures.
#include "expr/p_eval.h"

extern "C" {

thread_local int Db_ex_err = 0;

}  // extern "C"
