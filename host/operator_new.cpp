// The global operator new and delete of the library's own code.  Running out
// of memory ends the process with the library's message, as lg_malloc does,
// instead of throwing std::bad_alloc out through a C entry point; a calling
// program's own new and delete are left alone.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "p_host.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LG_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LG_ASAN 1
#endif

// AddressSanitizer must see every allocation and pairs new with delete
// itself: under it the standard operators stay.
#ifndef LG_ASAN

// Hidden, so that they bind only inside liblg.so and are not exported to
// replace the program's.  <new> declares them with default visibility
// (GCC ignores a visibility attribute here and clang refuses it), so the
// symbols are marked for the assembler instead.
#define LG_HIDE(sym) __asm__(".hidden " #sym)
LG_HIDE(_Znwm);
LG_HIDE(_Znam);
LG_HIDE(_ZnwmSt11align_val_t);
LG_HIDE(_ZnamSt11align_val_t);
LG_HIDE(_ZnwmRKSt9nothrow_t);
LG_HIDE(_ZnamRKSt9nothrow_t);
LG_HIDE(_ZnwmSt11align_val_tRKSt9nothrow_t);
LG_HIDE(_ZnamSt11align_val_tRKSt9nothrow_t);
LG_HIDE(_ZdlPv);
LG_HIDE(_ZdaPv);
LG_HIDE(_ZdlPvm);
LG_HIDE(_ZdaPvm);
LG_HIDE(_ZdlPvSt11align_val_t);
LG_HIDE(_ZdaPvSt11align_val_t);
LG_HIDE(_ZdlPvmSt11align_val_t);
LG_HIDE(_ZdaPvmSt11align_val_t);
LG_HIDE(_ZdlPvRKSt9nothrow_t);
LG_HIDE(_ZdaPvRKSt9nothrow_t);
LG_HIDE(_ZdlPvSt11align_val_tRKSt9nothrow_t);
LG_HIDE(_ZdaPvSt11align_val_tRKSt9nothrow_t);

namespace {

constexpr const char *kWhat = "a C++ object";

// NULL when memory is short; n of 0 still gives a pointer of its own.
void *aligned(std::size_t n, std::align_val_t al) noexcept {
    std::size_t a = static_cast<std::size_t>(al);
    if (a < sizeof(void *)) a = sizeof(void *);
    void *p = nullptr;
    return posix_memalign(&p, a, n ? n : 1) == 0 ? p : nullptr;
}

}  // namespace

void *operator new(std::size_t n) { return lg_malloc(n, kWhat); }
void *operator new[](std::size_t n) { return lg_malloc(n, kWhat); }

void *operator new(std::size_t n, std::align_val_t al) {
    void *p = aligned(n, al);
    if (!p) elog_out_of_memory(__FILE__, __LINE__, __func__, n, kWhat);
    return p;
}
void *operator new[](std::size_t n, std::align_val_t al) {
    void *p = aligned(n, al);
    if (!p) elog_out_of_memory(__FILE__, __LINE__, __func__, n, kWhat);
    return p;
}

// The nothrow forms keep their contract: their callers test for NULL.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return std::malloc(n ? n : 1); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return std::malloc(n ? n : 1); }
void *operator new(std::size_t n, std::align_val_t al, const std::nothrow_t &) noexcept { return aligned(n, al); }
void *operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t &) noexcept { return aligned(n, al); }

void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }

#endif  // LG_ASAN
