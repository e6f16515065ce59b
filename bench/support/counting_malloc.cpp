/*
 * Defines malloc, calloc and realloc on top of glibc's own __libc_ entry points, adding one to a
 * shared atomic counter before each call, whether or not it succeeds.
 */
#include "counting_malloc.h"

#include <atomic>
#include <cstddef>

namespace {
// Constant-initialized, so allocations made before dynamic initialization are counted too.
std::atomic<long> counted{0};
}

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);

void *malloc(size_t n) {
    counted.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void *calloc(size_t k, size_t n) {
    counted.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(k, n);
}
void *realloc(void *p, size_t n) {
    counted.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}

namespace lgbench {

long allocations() { return counted.load(std::memory_order_relaxed); }

}  // namespace lgbench
