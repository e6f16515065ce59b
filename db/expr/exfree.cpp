// exfree: the older name under which programs release a compiled tree.
#include "expr/p_eval.h"

extern "C" {

void exfree(Expression *tree) { dbex_free(tree); }

}  // extern "C"
