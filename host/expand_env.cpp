// expand_env: environment references in a text (search paths of database
// descriptors, mostly) replaced by their values.  Only the environment is
// read; nothing is run and values are inserted as they are, not expanded
// again.
#include <cstdlib>
#include <string>

#include "lg_allocator.h"
#include "p_host.h"

namespace {

using Text = std::basic_string<char, std::char_traits<char>, lg_host::Allocator<char>>;

bool name_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

void append_env(Text &out, const Text &name) {
    if (const char *value = std::getenv(name.c_str())) out += value;
}

}  // namespace

extern "C" char *expand_env(const char *s) {
    if (!s) return nullptr;
    Text out;
    const char *p = s;
    // "~" alone or before "/" is the home directory.  With HOME unset it is
    // kept, so that "~/x" does not turn into the root-relative "/x".
    if (p[0] == '~' && (p[1] == '\0' || p[1] == '/')) {
        if (const char *home = std::getenv("HOME")) {
            out += home;
            p++;
        }
    }
    while (*p) {
        if (*p != '$') {
            out += *p++;
            continue;
        }
        if (p[1] == '$') {  // "$$" writes a "$" that is not a reference
            out += '$';
            p += 2;
        } else if (name_start(p[1])) {
            const char *end = p + 1;
            while (name_char(*end)) end++;
            append_env(out, Text(p + 1, end));
            p = end;
        } else if (p[1] == '{' && name_start(p[2])) {
            const char *end = p + 2;
            while (name_char(*end)) end++;
            if (*end == '}') {
                append_env(out, Text(p + 2, end));
                p = end + 1;
            } else {  // not a well-formed ${NAME}: kept as written
                out += *p++;
            }
        } else {
            out += *p++;
        }
    }
    return lg_strdup(out.c_str(), "expand_env");
}
