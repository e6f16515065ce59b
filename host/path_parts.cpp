// Path texts taken apart and put together: absolute forms, directory and
// base names, suffixes, joining, cleaning and relative forms.  Everything
// here works on the text alone: no symbolic link is followed and no path
// needs to exist.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "p_host.h"
#include "p_path.h"

namespace lg_host {

namespace {

std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        if (j > i) out.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool working_directory(std::string &out) {
    std::string buf(256, '\0');
    for (;;) {
        if (getcwd(buf.data(), buf.size())) {
            out.assign(buf.c_str());
            return true;
        }
        if (errno != ERANGE) return false;
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string clean_path(std::string_view path, bool dotdot) {
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> kept;
    for (std::string_view c : components(path)) {
        if (c == ".") continue;
        if (dotdot && c == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                continue;
            }
            if (absolute) continue;  // "/.." is "/"
        }
        kept.push_back(c);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); i++) {
        if (i) out += '/';
        out += kept[i];
    }
    if (out.empty() && !path.empty()) out = '.';
    return out;
}

// The one-character names are assigned as characters, here and in
// clean_path and relpath: GCC 12 at -O3 takes the assignment of a
// one-character literal for a copy that may overlap itself.
void split_path(std::string_view p, std::string &dir, std::string &base) {
    if (p.empty()) {
        dir = '.';
        base.clear();
        return;
    }
    size_t end = p.size();
    while (end > 0 && p[end - 1] == '/') end--;
    if (end == 0) {  // nothing but slashes: the root is its own name
        dir = '/';
        base = '/';
        return;
    }
    size_t slash = p.rfind('/', end - 1);
    if (slash == std::string_view::npos) {
        dir = '.';
        base.assign(p.substr(0, end));
        return;
    }
    base.assign(p.substr(slash + 1, end - slash - 1));
    size_t dend = slash;
    while (dend > 0 && p[dend - 1] == '/') dend--;
    dir = dend == 0 ? std::string("/") : std::string(p.substr(0, dend));
}

bool absolute_path(std::string_view path, std::string &out) {
    std::string full;
    if (!path.empty() && path[0] == '/') {
        full.assign(path);
    } else {
        if (!working_directory(full)) return false;
        full += '/';
        full += path;
    }
    out = clean_path(full, true);
    return true;
}

bool copy_path(const std::string &s, char *buf) {
    size_t n = s.size();
    bool fits = n < LG_PATH_MAX;
    if (!fits) n = LG_PATH_MAX - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return fits;
}

}  // namespace lg_host

using namespace lg_host;

namespace {

// The suffix of a base name starts after its last "."; a name that is dots
// up to that point (".profile", "..") has none.
size_t suffix_dot(const std::string &base) {
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string::npos;
    if (base.find_first_not_of('.') >= dot) return std::string::npos;
    return dot;
}

}  // namespace

extern "C" {

char *abspath(const char *path, char *buf) {
    if (!path || !*path) {
        errno = ENOENT;
        elog_log(0, "abspath: no path given");
        return nullptr;
    }
    std::string out;
    if (!absolute_path(path, out)) {
        elog_log(1, "abspath: can't get the working directory for '%s'", path);
        return nullptr;
    }
    if (out.size() >= LG_PATH_MAX) {
        elog_log(0, "abspath: the absolute form of '%.100s...' is longer than %d characters", path,
                 LG_PATH_MAX - 1);
        errno = ENAMETOOLONG;
        return nullptr;
    }
    copy_path(out, buf);
    return buf;
}

void dirbase(const char *path, char *dir, char *base) {
    std::string d, b;
    split_path(path ? path : "", d, b);
    if (dir) copy_path(d, dir);
    if (base) copy_path(b, base);
}

void parsepath(const char *path, char *dir, char *base, char *suffix) {
    std::string d, b, s;
    split_path(path ? path : "", d, b);
    if (suffix) {
        size_t dot = suffix_dot(b);
        if (dot != std::string::npos) {
            s = b.substr(dot + 1);
            b.resize(dot);
        }
        copy_path(s, suffix);
    }
    if (dir) copy_path(d, dir);
    if (base) copy_path(b, base);
}

char *concatpaths(const char *a, ...) {
    std::string out;
    va_list ap;
    va_start(ap, a);
    for (const char *part = a; part; part = va_arg(ap, const char *)) {
        if (!*part) continue;
        if (out.empty()) {
            out = part;
            continue;
        }
        if (out.back() != '/') out += '/';
        out += part + std::strspn(part, "/");
    }
    va_end(ap);
    return lg_strdup(out.c_str(), "concatpaths");
}

char *cleanpath(const char *path, int flag, char *out) {
    std::string clean = clean_path(path ? path : "", flag == 1);
    if (!copy_path(clean, out))
        elog_log(0, "cleanpath: '%.100s...' is longer than %d characters and was cut", clean.c_str(),
                 LG_PATH_MAX - 1);
    return out;
}

char *relpath(const char *from, const char *to, char *out) {
    std::string f, t;
    if (!from || !to || !absolute_path(from, f) || !absolute_path(to, t)) {
        elog_log(1, "relpath: can't make '%s' relative to '%s'", okstr(to), okstr(from));
        out[0] = '\0';
        return nullptr;
    }
    std::vector<std::string_view> fc = components(f), tc = components(t);
    size_t common = 0;
    while (common < fc.size() && common < tc.size() && fc[common] == tc[common]) common++;
    std::string rel;
    for (size_t i = common; i < fc.size(); i++) rel += rel.empty() ? ".." : "/..";
    for (size_t i = common; i < tc.size(); i++) {
        if (!rel.empty()) rel += '/';
        rel += tc[i];
    }
    if (rel.empty()) rel = '.';
    // A deep `from` can make the relative form longer than any buffer; the
    // absolute form names the same file and always fits.
    if (rel.size() >= LG_PATH_MAX) {
        if (!copy_path(t, out)) {
            elog_log(0, "relpath: '%.100s...' is longer than %d characters", t.c_str(), LG_PATH_MAX - 1);
            out[0] = '\0';
            return nullptr;
        }
        return out;
    }
    copy_path(rel, out);
    return out;
}

}  // extern "C"
