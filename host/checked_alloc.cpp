// Allocation that ends the process when memory runs out.
#include <cstdlib>
#include <cstring>

#include "p_host.h"

namespace lg_host {

// These wrappers never return null: on failure elog_out_of_memory reports the place and purpose,
// then exits. A size of zero is raised to one, since malloc(0) may return null, which would pass
// for exhausted memory.
void *checked_malloc(size_t n, const char *file, int line, const char *func, const char *what) {
    void *p = std::malloc(n ? n : 1);
    if (!p) elog_out_of_memory(file, line, func, n, what);
    return p;
}

void *checked_calloc(size_t k, size_t n, const char *file, int line, const char *func, const char *what) {
    void *p = std::calloc(k ? k : 1, n ? n : 1);
    if (!p) elog_out_of_memory(file, line, func, static_cast<unsigned long>(k) * n, what);
    return p;
}

void *checked_realloc(void *p, size_t n, const char *file, int line, const char *func, const char *what) {
    // A null p makes this a plain allocation.
    void *q = std::realloc(p, n ? n : 1);
    if (!q) elog_out_of_memory(file, line, func, n, what);
    return q;
}

char *checked_strdup(const char *s, const char *file, int line, const char *func, const char *what) {
    // Counts the terminating zero too; s must not be null.
    size_t n = std::strlen(s) + 1;
    char *p = static_cast<char *>(checked_malloc(n, file, line, func, what));
    std::memcpy(p, s, n);
    return p;
}

}  // namespace lg_host
