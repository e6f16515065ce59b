// Test support: bodies run in forked children (real processes, for locks,
// concurrent appends and signals) and standard error captured as text.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace lgtest {

// Starts body in a forked child and returns its pid; the child leaves with
// _exit(body()) and runs no test teardown.  Wait with wait_child.
pid_t start_child(const std::function<int()> &body);
// The exit status of child pid, or -1 when it did not exit normally.
int wait_child(pid_t pid);
// start_child and wait_child in one.
int in_child(const std::function<int()> &body);
// What body writes to standard error.
std::string stderr_of(const std::function<void()> &body);

}  // namespace lgtest
