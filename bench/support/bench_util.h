// What the benchmark programs share: ending a run that cannot go on, with
// the library's registered messages, the private directory a fixture's
// database lives in, and the key and field lists the library's calls take.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <stdlib.h>

#include "lg/db.h"

namespace lgbench {

// Prints "program: what" and the registered messages, then aborts.
[[noreturn]] inline void die(const char *program, const char *what) {
    std::fprintf(stderr, "%s: %s\n", program, what);
    elog_print(stderr, 0);
    std::abort();
}

// A new private directory $TMPDIR/prefix.XXXXXX (/tmp when TMPDIR is unset
// or empty); the run ends when it can't be made.
inline std::string temp_dir(const char *prefix) {
    const char *base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    if (!mkdtemp(path.data())) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

// A new list holding the texts (not copies); release it with freetbl(t, 0).
inline Tbl *text_list(std::initializer_list<const char *> texts) {
    Tbl *t = newtbl(static_cast<long>(texts.size()));
    for (const char *s : texts) pushtbl(t, const_cast<char *>(s));
    return t;
}

}  // namespace lgbench
