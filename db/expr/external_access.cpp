// The process-wide switch over expressions that run programs or read files.
#include "expr/external_access.h"

#include <atomic>

namespace lg_expr {
namespace {

std::atomic<bool> allowed{true};

}  // namespace

const char *const kExternalRefused =
    "is switched off in this process (dbEXPR_NO_EXTERNAL): expressions may not run programs or read files";

void set_external_access(bool on) { allowed.store(on, std::memory_order_relaxed); }

bool external_access_allowed() { return allowed.load(std::memory_order_relaxed); }

}  // namespace lg_expr
