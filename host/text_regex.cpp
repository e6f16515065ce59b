// Regular expressions on texts: searching and whole-text matching with the
// compiled pattern cached in a caller's Hook, and substitution of every
// match with "&" and "\1".."\9" references.
#include <regex.h>

#include <cstring>
#include <new>
#include <string>

#include "p_host.h"

namespace {

// What strcontains and strmatches keep in their hook.
struct Compiled {
    std::string pattern;
    regex_t re;
    bool ok = false;
    int ngroups = 0;
};

void free_compiled(void *p) {
    Compiled *c = static_cast<Compiled *>(p);
    if (c->ok) regfree(&c->re);
    delete c;
}

constexpr int kRegexHook = 0x52454758;  // hook type of a cached pattern

std::string error_text(int code, const regex_t *re) {
    char msg[256];
    regerror(code, re, msg, sizeof msg);
    return msg;
}

// Compiles re into c unless c already holds it; false (registered) for a
// pattern that does not compile.
bool ensure_compiled(Compiled *c, const char *re) {
    if (c->ok && c->pattern == re) return true;
    if (c->ok) regfree(&c->re);
    c->ok = false;
    c->pattern = re;
    int rc = regcomp(&c->re, re, REG_EXTENDED);
    if (rc != 0) {
        elog_log(0, "'%s' failed to compile: %s", re, error_text(rc, &c->re).c_str());
        c->pattern.clear();
        return false;
    }
    c->ok = true;
    return true;
}

// 1 found (match in *m), 0 not found, -1 bad pattern.  Uses and refills
// the hook when one is given; a hook made for something else is replaced.
int search(const char *s, const char *re, Hook **hook, regmatch_t *m) {
    if (!re) {
        elog_log(0, "no regular expression given");
        return -1;
    }
    if (!s) s = "";
    if (!hook) {
        Compiled c;
        if (!ensure_compiled(&c, re)) return -1;
        int rc = regexec(&c.re, s, 1, m, 0);
        regfree(&c.re);
        return rc == 0 ? 1 : 0;
    }
    if (*hook && ((*hook)->type != kRegexHook || (*hook)->free != free_compiled)) free_hook(hook);
    if (!*hook) {
        *hook = new_hook(free_compiled);
        (*hook)->type = kRegexHook;
        (*hook)->p = new (std::nothrow) Compiled;
        if (!(*hook)->p) elog_out_of_memory(__FILE__, __LINE__, __func__, sizeof(Compiled), "regex hook");
    }
    Hook *h = *hook;
    pthread_mutex_lock(&h->lock);
    int result = -1;
    Compiled *c = static_cast<Compiled *>(h->p);
    if (ensure_compiled(c, re)) result = regexec(&c->re, s, 1, m, 0) == 0 ? 1 : 0;
    pthread_mutex_unlock(&h->lock);
    return result;
}

}  // namespace

extern "C" {

int strcontains(const char *s, const char *re, Hook **hook, int *start, int *len) {
    regmatch_t m;
    int found = search(s, re, hook, &m);
    if (found == 1) {
        if (start) *start = static_cast<int>(m.rm_so);
        if (len) *len = static_cast<int>(m.rm_eo - m.rm_so);
    }
    return found;
}

// POSIX matching is leftmost-longest, so the whole text matches exactly
// when the first match spans it.
int strmatches(const char *s, const char *re, Hook **hook) {
    regmatch_t m;
    int found = search(s, re, hook, &m);
    if (found != 1) return found;
    return m.rm_so == 0 && static_cast<size_t>(m.rm_eo) == std::strlen(s ? s : "");
}

char *patsub(const char *s, const regex_t *re, const char *repl, char *buf) {
    constexpr size_t kRoom = 1023;  // the buffer is 1024 bytes
    std::string out = lg_host::substituted(s, re, repl, kRoom + 1);
    if (out.size() > kRoom) out.resize(kRoom);
    std::memcpy(buf, out.c_str(), out.size() + 1);
    return buf;
}

}  // extern "C"

std::string lg_host::substituted(const char *s, const regex_t *re, const char *repl, size_t enough) {
    std::string out;
    if (!s) s = "";
    if (!repl) repl = "";
    regmatch_t m[10];
    const char *p = s;
    bool after_match = false;  // the previous match was not empty and ended at p
    while (out.size() < enough) {
        if (regexec(re, p, 10, m, p == s ? 0 : REG_NOTBOL) != 0) break;
        size_t so = static_cast<size_t>(m[0].rm_so), eo = static_cast<size_t>(m[0].rm_eo);
        // An empty match right where the previous match ended is not a new
        // match ("baaac" with a* and x gives "xbxcx").
        if (so == 0 && eo == 0 && after_match) {
            if (!*p) break;
            out += *p++;
            after_match = false;
            continue;
        }
        out.append(p, so);
        for (const char *r = repl; *r; r++) {
            if (*r == '&') {
                out.append(p + so, eo - so);
            } else if (*r == '\\' && r[1] >= '0' && r[1] <= '9') {
                size_t g = static_cast<size_t>(r[1] - '0');
                if (g <= re->re_nsub && m[g].rm_so >= 0)
                    out.append(p + m[g].rm_so, static_cast<size_t>(m[g].rm_eo - m[g].rm_so));
                r++;
            } else if (*r == '\\' && (r[1] == '&' || r[1] == '\\')) {
                out += *++r;
            } else {
                out += *r;
            }
        }
        if (eo > so) {
            p += eo;
            after_match = true;
        } else if (p[so]) {  // empty match: the character after it is kept
            out += p[so];
            p += so + 1;
            after_match = false;
        } else {
            p += so;
            break;
        }
    }
    out += p;
    return out;
}
