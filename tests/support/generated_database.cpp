// Test support: a generated database opened for reading (see
// generated_database.h).
#include "generated_database.h"

#include <cstdlib>

#include "messages.h"

namespace lgtest {

::testing::AssertionResult open_generated(const char *lggen, const TempDir &dir, const std::string &name, long origins,
                                          long seed, Dbptr *db) {
    const std::string path = dir.file(name);
    // Only the generator's standard output is discarded; what it writes to standard error still
    // reaches the test log.
    const std::string command = std::string(lggen) + " --origins " + std::to_string(origins) + " --seed " +
                                std::to_string(seed) + " " + path + " > /dev/null";
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << "failed: " << command;
    // On success the database stays open and closing *db is left to the caller. On failure
    // take_messages moves the library's reasons into the assertion text and clears the register.
    if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), db) != 0)
        return ::testing::AssertionFailure() << "can't open " << path << ": " << take_messages();
    return ::testing::AssertionSuccess();
}

}  // namespace lgtest
