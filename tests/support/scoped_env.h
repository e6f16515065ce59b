// Test support: an environment variable set (or unset) for the life of an
// object, the old state restored after.
#pragma once

#include <optional>
#include <string>

namespace lgtest {

class ScopedEnv {
  public:
    ScopedEnv(const char *name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace lgtest
