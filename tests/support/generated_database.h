// Test support: a database of the generator's, made in a temporary
// directory and opened for reading, for suites that need many records.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lg/db.h"
#include "temp_dir.h"

namespace lgtest {

// Runs the generator lggen (the test's LG_TEST_LGGEN) for `origins`
// origins of seed `seed` into dir as `name`, and opens the result "r" into
// *db; a failure says which step failed and the library's messages.
::testing::AssertionResult open_generated(const char *lggen, const TempDir &dir, const std::string &name, long origins,
                                          long seed, Dbptr *db);

}  // namespace lgtest
