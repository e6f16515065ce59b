// The evaluation trace: one process-wide flag, read by every evaluation
// and set by dbex_debug.
#include "expr/p_eval.h"

namespace lg_expr {

std::atomic<int> Exdebug{0};

}  // namespace lg_expr

extern "C" {

int dbex_debug(int flag) { return lg_expr::Exdebug.exchange(flag); }

}  // extern "C"
