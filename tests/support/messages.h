// Test support: the error register and lists of texts as std::strings.
#pragma once

#include <string>
#include <vector>

#include "lg/host.h"

namespace lgtest {

// Everything registered so far, the register left as it is.
std::string registered();
// Everything registered so far; the register is cleared.
std::string take_messages();
// The entries of a list of texts ("(null)" for an empty entry).
std::vector<std::string> texts(Tbl *t);

}  // namespace lgtest
