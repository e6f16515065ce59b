// Running out of memory: a host list and a standard string inside the
// library both end the process with the library's one message, in a child
// whose address space is capped just above what it already uses.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "child_process.h"
#include "lg/db.h"
#include "lg/host.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LG_SHADOW_MEMORY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LG_SHADOW_MEMORY 1
#endif

namespace {

// Large enough that no cap above the child's use lets it through.
constexpr size_t kHuge = size_t{64} << 20;

// The child's mapped size, in bytes, from /proc.
unsigned long mapped_bytes() {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    unsigned long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmSize: %lu kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb * 1024;
}

// Runs call in a child with its address space capped 16 MiB above what it
// maps; gives the child's exit status and what it wrote to standard error.
int capped_run(const std::function<void()> &call, std::string *err) {
    int status = 0;
    *err = lgtest::stderr_of([&] {
        status = lgtest::in_child([&] {
            const unsigned long now = mapped_bytes();
            if (now == 0) return 90;
            const rlimit cap{now + (16ul << 20), now + (16ul << 20)};
            if (setrlimit(RLIMIT_AS, &cap) != 0) return 91;
            try {
                call();
            } catch (...) {
                std::fputs("an exception left the library\n", stderr);
                return 92;
            }
            return 0;  // memory did not run out
        });
    });
    return status;
}

std::string message(const char *function, const char *file, unsigned long bytes, const char *what) {
    char text[512];
    std::snprintf(text, sizeof text, "Out of memory in %s at line @ of '%s/%s'\n\tCan't malloc %lu bytes for %s\n",
                  function, LG_TEST_SOURCE_DIR, file, bytes, what);
    return text;
}

// err with the line number of its first line replaced by "@".
std::string without_line(const std::string &err) {
    const std::string at = " at line ";
    const size_t a = err.find(at);
    if (a == std::string::npos) return err;
    const size_t b = err.find(' ', a + at.size());
    if (b == std::string::npos) return err;
    return err.substr(0, a + at.size()) + '@' + err.substr(b);
}

TEST(OutOfMemory, EveryAllocationEndsWithTheLibrarysMessage) {
#ifdef LG_SHADOW_MEMORY
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";
#endif
    // Made before the fork, so that only the library's copy is asked for.
    const std::string huge(kHuge, 'a');
    const struct {
        const char *name;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"a host list", [] { freetbl(newtbl(static_cast<long>(kHuge)), nullptr); },
         message("reserve", "host/tbl.cpp", kHuge * sizeof(void *), "tbl")},
        // The database name is copied into a std::string.
        {"a string made in the library",
         [&] { freetbl(dbtblpaths(const_cast<char *>(huge.c_str()), const_cast<char *>("origin"), nullptr), std::free); },
         message("operator new", "host/operator_new.cpp", kHuge + 1, "a C++ object")},
        // The table name is appended to "." and grows that string.
        {"a string grown in the library",
         [&] { freetbl(dbtblpaths(const_cast<char *>("db"), const_cast<char *>(huge.c_str()), nullptr), std::free); },
         message("operator new", "host/operator_new.cpp", kHuge + 2, "a C++ object")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(capped_run(c.call, &err), 1) << err;
        EXPECT_EQ(without_line(err), c.expected);
    }
}

}  // namespace
