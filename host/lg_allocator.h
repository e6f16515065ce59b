// An allocator for the standard containers inside the host services, so that
// a map or set that runs out of memory ends the process with the library's
// message instead of throwing through the C boundary.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "p_host.h"

namespace lg_host {

template <typename T>
struct Allocator {
    using value_type = T;

    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U> &) noexcept {}

    T *allocate(std::size_t n) {
        // n * sizeof(T) cannot wrap for the node containers this serves.
        return static_cast<T *>(lg_malloc(n * sizeof(T), "container node"));
    }
    void deallocate(T *p, std::size_t) noexcept { std::free(p); }

    template <typename U>
    bool operator==(const Allocator<U> &) const noexcept { return true; }
};

}  // namespace lg_host
