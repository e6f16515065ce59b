// Room for a short text inside the object, on the stack of its caller, and
// on the heap when the text is longer: for the copies of fields and records
// that the read and write paths make once per call.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "p_host.h"

namespace lg_storage {

// n bytes and a terminating zero: inside the object while n is below
// Stack, else from lg_malloc, whose out-of-memory message names the
// caller's file, line and function and `what`.
template <size_t Stack>
class SmallBuffer {
  public:
    SmallBuffer(size_t n, const char *what, const char *file = __builtin_FILE(), int line = __builtin_LINE(),
                const char *func = __builtin_FUNCTION())
        : text_(n < Stack ? small_ : static_cast<char *>(lg_host::checked_malloc(n + 1, file, line, func, what))) {}
    ~SmallBuffer() {
        if (text_ != small_) std::free(text_);
    }
    SmallBuffer(const SmallBuffer &) = delete;
    SmallBuffer &operator=(const SmallBuffer &) = delete;
    char *get() { return text_; }
    const char *get() const { return text_; }

  private:
    char small_[Stack];
    char *text_;
};

}  // namespace lg_storage
