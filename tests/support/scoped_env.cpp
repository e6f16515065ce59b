/*
 * Copies a variable's old value before changing it, as setenv may invalidate getenv's pointer, and
 * restores or unsets it on destruction.
 */
#include "scoped_env.h"

#include <cstdlib>

namespace lgtest {

ScopedEnv::ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace lgtest
