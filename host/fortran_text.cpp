// Conversions between terminated C texts and Fortran texts, which have a
// fixed length, are blank-padded and carry no terminator.
#include <cstring>

#include "p_host.h"

namespace {

// Length of the Fortran text src of length n without its trailing blanks;
// a zero byte, should one be there, ends the text as well.
size_t fortran_length(const char *src, long n) {
    if (!src || n <= 0) return 0;
    const void *z = std::memchr(src, '\0', static_cast<size_t>(n));
    size_t len = z ? static_cast<size_t>(static_cast<const char *>(z) - src) : static_cast<size_t>(n);
    while (len > 0 && src[len - 1] == ' ') len--;
    return len;
}

}  // namespace

extern "C" {

char *newcs(const char *src, long n) {
    size_t len = fortran_length(src, n);
    char *s = static_cast<char *>(lg_malloc(len + 1, "newcs"));
    if (len) std::memcpy(s, src, len);
    s[len] = '\0';
    return s;
}

// A Fortran text is exactly a blank-padded, unterminated field.
char *cs2fs(char *dst, const char *src, long n) { return sncopy(dst, src, n); }

char *fs2cs(char *dst, const char *src, long n) {
    size_t len = fortran_length(src, n);
    if (len) std::memmove(dst, src, len);
    dst[len] = '\0';
    return dst;
}

}  // extern "C"
