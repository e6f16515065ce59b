// The text rows of the function table: substrings counted from either end,
// lengths, and pattern substitution with the pattern the compiler made.
#include <cstdlib>
#include <cstring>

#include "expr/p_funct.h"
#include "p_host.h"

namespace lg_funct {

// first and n arrive as the texts the compiler made of them.  A negative
// first counts from the end; n 0 takes the rest, n > 0 at most n
// characters, n < 0 drops the last -n characters of a rest longer than
// that and keeps a shorter rest whole.
char *exsubstr(const char *s, const char *first_text, const char *n_text) {
    long length = static_cast<long>(std::strlen(s));
    long first = std::strtol(first_text, nullptr, 10);
    long n = std::strtol(n_text, nullptr, 10);
    if (first < 0) first = first + length < 0 ? 0 : first + length;
    if (first > length) first = length;
    long rest = length - first;
    long take = rest;
    if (n > 0 && n < rest) take = n;
    if (n < 0 && rest + n > 0) take = rest + n;  // rest + n cannot overflow: rest >= 0
    char *out = static_cast<char *>(lg_malloc(static_cast<size_t>(take) + 1, "substr"));
    std::memcpy(out, s + first, static_cast<size_t>(take));
    out[take] = '\0';
    return out;
}

long exstrlen(const char *s) { return static_cast<long>(std::strlen(s)); }

// The whole result, however long (patsub's own buffer keeps 1023).
char *ssub(const char *text, regex_t *pattern, const char *replacement) {
    return lg_strdup(lg_host::substituted(text, pattern, replacement).c_str(), "patsub");
}

}  // namespace lg_funct
