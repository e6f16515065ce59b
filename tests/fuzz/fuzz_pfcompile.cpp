// Fuzz target for the parameter-file compiler: any bytes, taken as a
// terminated text, either compile to a tree that every walking call can
// visit consistently or fail with the handle left NULL.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/host.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Visits every value under pf, checking what the walking calls promise.
void walk(Pf *pf, int depth) {
    check(depth <= 101);
    int type = pftype(pf);
    check(type == PFSTRING || type == PFTBL || type == PFARR);
    long n = pfcount(pf);
    if (type == PFSTRING) {
        check(n == 0 && pfstring(pf) != nullptr && pfindex(pf, 0) == nullptr && pfkey(pf, 0) == nullptr);
        return;
    }
    check(pfstring(pf) == nullptr);
    for (long i = 0; i < n; i++) {
        Pf *child;
        if (type == PFTBL) {
            child = pfindex(pf, i);
            check(pfkey(pf, i) == nullptr);
        } else {
            const char *key = pfkey(pf, i);
            check(key != nullptr && *key != '\0');
            int t = 0;
            child = pfget(pf, key, &t);
            check(child != nullptr && t == pftype(child));
            char *text = pfget_string(pf, key);
            check((text != nullptr) == (t == PFSTRING));
            if (text) check(std::strcmp(text, pfstring(child)) == 0);
        }
        check(child != nullptr);
        walk(child, depth + 1);
    }
    check(pfindex(pf, n) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    Pf *pf = nullptr;
    int status = pfcompile(text.c_str(), &pf);
    check((status == 0) == (pf != nullptr));
    check(status == 0 || elog_count() > 0);
    if (pf) {
        check(pftype(pf) == PFARR);
        walk(pf, 0);
        pffree(pf);
    }
    elog_clear_register(0);
    return 0;
}
