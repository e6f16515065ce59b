// The commands of this build, run on copies of the demo database.
#pragma once

#include <string>
#include <vector>

#include "demo_database.h"
#include "run_program.h"

namespace lgtest {

// lgdb and lggen of this build, run with args.
Outcome lgdb(const std::vector<std::string> &args);
Outcome lggen(const std::vector<std::string> &args);

}  // namespace lgtest
