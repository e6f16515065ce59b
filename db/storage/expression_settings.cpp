// The process-wide switch over expressions that run programs or read files.
#include "storage/expression_settings.h"

#include <atomic>

namespace lg_storage {
namespace {

std::atomic<bool> allowed{true};

}  // namespace

void set_external_access(bool on) { allowed.store(on, std::memory_order_relaxed); }

bool external_access_allowed() { return allowed.load(std::memory_order_relaxed); }

}  // namespace lg_storage
