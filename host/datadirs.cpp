// The library's data directories and the search for data files in them.
// An installed library finds its data next to itself (LG_LIB_TO_DATA from
// the library file); a library still in its build tree also finds the
// source tree, so schemas are found with no environment set either way.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p_host.h"
#include "p_path.h"

using lg_host::clean_path;

namespace {

// The path of the file this code was loaded from, symbolic links resolved.
std::string library_file() {
    Dl_info info;
    std::string file;
    if (dladdr(reinterpret_cast<void *>(&datadirs), &info) && info.dli_fname && std::strchr(info.dli_fname, '/'))
        file = info.dli_fname;
    else {
        // Linked into the program itself: dladdr then names the program by
        // whatever it was started as.
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return {};
        file.assign(buf, static_cast<size_t>(n));
    }
    char real[PATH_MAX];
    if (realpath(file.c_str(), real)) return real;
    std::string abs;
    if (lg_host::absolute_path(file, abs)) return abs;
    return {};
}

bool starts_with_dir(const std::string &path, const std::string &dir) {
    if (dir.empty() || path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
    return path[dir.size()] == '/' || dir.back() == '/';
}

// The candidate directories, worked out once: the library file does not
// move while it is loaded.  Whether each exists is asked on every call.
const std::vector<std::string> &candidates() {
    static const std::vector<std::string> dirs = [] {
        std::vector<std::string> d;
        std::string lib = library_file();
        if (lib.empty()) return d;
        std::string libdir, base;
        lg_host::split_path(lib, libdir, base);
        d.push_back(clean_path(libdir + "/" + LG_LIB_TO_DATA, true));
        std::string build = LG_BUILD_DIR;
        char real[PATH_MAX];
        bool in_build = starts_with_dir(lib, build) ||
                        (realpath(build.c_str(), real) && starts_with_dir(lib, real));
        // Only the library built there reads the source tree: one installed
        // into a prefix inside the build directory has its own data beside
        // it, and reading both would give every schema twice.
        if (in_build && !is_dir(d.front().c_str())) {
            std::string src = clean_path(LG_SOURCE_DIR, true);
            if (src != d.front()) d.push_back(src);
        }
        return d;
    }();
    return dirs;
}

bool kind_matches(const std::string &path, int flags) {
    struct stat st;
    if (restat(path.c_str(), &st) < 0) return false;
    bool want_files = flags & 1, want_dirs = flags & 2;
    if (!want_files && !want_dirs) return true;  // 0 asks for anything
    return (want_files && S_ISREG(st.st_mode)) || (want_dirs && S_ISDIR(st.st_mode));
}

// The directories an environment variable lists, or false when it is unset
// or empty.  Empty elements are skipped.
bool env_dirs(const char *env, std::vector<std::string> &out) {
    const char *v = env ? std::getenv(env) : nullptr;
    if (!v || !*v) return false;
    std::string s = v;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find(':', i);
        if (j == std::string::npos) j = s.size();
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

std::string join(const std::string &a, const std::string &b) {
    char *p = concatpaths(a.c_str(), b.c_str(), nullptr);
    std::string s = p;
    std::free(p);
    return s;
}

}  // namespace

extern "C" {

Tbl *datadirs(void) {
    Tbl *t = newtbl(2);
    for (const std::string &d : candidates())
        if (is_dir(d.c_str())) pushtbl(t, lg_strdup(d.c_str(), "datadirs"));
    return t;
}

char *datafile(const char *env, const char *name) {
    if (!name || !*name) return nullptr;
    std::vector<std::string> along;
    if (env_dirs(env, along)) {
        std::string dir, base;
        lg_host::split_path(name, dir, base);
        for (const std::string &d : along) {
            std::string p = join(d, base);
            if (is_present(p.c_str())) return lg_strdup(p.c_str(), "datafile");
        }
        return nullptr;
    }
    for (const std::string &d : candidates()) {
        std::string p = join(d, name);
        if (is_present(p.c_str())) return lg_strdup(p.c_str(), "datafile");
    }
    return nullptr;
}

Tbl *datasearch(const char *env, const char *subdir, const char *name, int flags) {
    Tbl *t = newtbl(2);
    if (!name || !*name) return t;
    std::vector<std::string> along;
    if (env_dirs(env, along)) {
        for (const std::string &d : along) {
            std::string p = join(d, name);
            if (kind_matches(p, flags)) pushtbl(t, lg_strdup(p.c_str(), "datasearch"));
        }
        return t;
    }
    for (const std::string &d : candidates()) {
        std::string p = subdir && *subdir ? join(join(d, subdir), name) : join(d, name);
        if (kind_matches(p, flags)) pushtbl(t, lg_strdup(p.c_str(), "datasearch"));
    }
    return t;
}

}  // extern "C"
