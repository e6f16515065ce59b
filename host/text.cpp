// Small text helpers: copies into fixed-width and terminated buffers,
// trimming, blank tests, joining, and comparisons that accept NULL.
// "Blank" here means the C locale's white space (blank, tab, newline, ...).
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"

namespace {

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of src, reading no further than n bytes (src need not be
// terminated within them).
size_t bounded_length(const char *src, long n) {
    if (!src || n <= 0) return 0;
    const void *z = std::memchr(src, '\0', static_cast<size_t>(n));
    return z ? static_cast<size_t>(static_cast<const char *>(z) - src) : static_cast<size_t>(n);
}

}  // namespace

extern "C" {

char *sncopy(char *dst, const char *src, long n) {
    if (n <= 0) return dst;
    size_t len = bounded_length(src, n);
    if (len) std::memmove(dst, src, len);  // dst and src may overlap
    std::memset(dst + len, ' ', static_cast<size_t>(n) - len);
    return dst;
}

char *szcopy(char *dst, const char *src, long n) {
    size_t len = bounded_length(src, n);
    if (len) std::memmove(dst, src, len);
    dst[len] = '\0';
    return dst;
}

char *copystrip(char *dst, const char *src, long n) {
    size_t len = bounded_length(src, n);
    while (len > 0 && is_space(static_cast<unsigned char>(src[len - 1]))) len--;
    if (len) std::memmove(dst, src, len);
    dst[len] = '\0';
    return dst;
}

char *strtrim(char *s) {
    if (!s) return s;
    size_t len = std::strlen(s);
    while (len > 0 && is_space(static_cast<unsigned char>(s[len - 1]))) len--;
    size_t start = 0;
    while (start < len && is_space(static_cast<unsigned char>(s[start]))) start++;
    std::memmove(s, s + start, len - start);
    s[len - start] = '\0';
    return s;
}

int blank(const char *s) {
    if (!s) return 1;
    for (; *s; s++)
        if (!is_space(static_cast<unsigned char>(*s))) return 0;
    return 1;
}

int whitespace(const char *s) { return blank(s); }

const char *okstr(const char *s) { return s ? s : "(null)"; }

char *strconcat(const char *a, ...) {
    std::string out;
    va_list ap;
    va_start(ap, a);
    for (const char *p = a; p; p = va_arg(ap, const char *)) out += p;
    va_end(ap);
    return lg_strdup(out.c_str(), "strconcat");
}

void *memdup(const void *p, size_t n) {
    void *q = lg_malloc(n, "memdup");
    if (n) std::memcpy(q, p, n);
    return q;
}

int nstrcmp(const char *a, const char *b) {
    if (!a || !b) return (a != nullptr) - (b != nullptr);
    return std::strcmp(a, b);
}

}  // extern "C"
