// The two commands of the build (see demo_copy.h).
#include "demo_copy.h"

namespace lgtest {

Outcome lgdb(const std::vector<std::string> &args) { return run_program(LG_TEST_LGDB, args); }
Outcome lggen(const std::vector<std::string> &args) { return run_program(LG_TEST_LGGEN, args); }

}  // namespace lgtest
