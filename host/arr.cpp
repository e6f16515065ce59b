// Arr: a map from text to pointer kept in key order under the caller's
// comparison (strcmp unless one is given).  Keys are copied on insertion and
// released with the map; values belong to the caller.
#include <cstdlib>
#include <cstring>
#include <map>

#include "lg_allocator.h"
#include "p_host.h"

namespace {

using Compare = int (*)(const char *, const char *);

struct KeyLess {
    Compare compare;
    bool operator()(const char *a, const char *b) const { return compare(a, b) < 0; }
};

using Map = std::map<char *, void *, KeyLess, lg_host::Allocator<std::pair<char *const, void *>>>;

// std::map's find wants a key of its own type; the lookup key is never
// written through, so dropping const for the search is harmless.
char *as_key(const char *key) { return const_cast<char *>(key); }

int compare_texts(const char *a, const char *b) { return std::strcmp(a, b); }

}  // namespace

struct Arr {
    Map map;
    explicit Arr(Compare c) : map(KeyLess{c}) {}
};

extern "C" {

Arr *newarr(int (*compare)(const char *, const char *)) {
    void *room = lg_malloc(sizeof(Arr), "arr");
    return new (room) Arr(compare ? compare : compare_texts);
}

void *setarr(Arr *a, const char *key, void *value) {
    auto it = a->map.find(as_key(key));
    if (it != a->map.end()) {
        void *old = it->second;
        it->second = value;
        return old;
    }
    a->map.emplace(lg_strdup(key, "arr key"), value);
    return nullptr;
}

void *getarr(Arr *a, const char *key) {
    if (!a) return nullptr;
    auto it = a->map.find(as_key(key));
    return it == a->map.end() ? nullptr : it->second;
}

void *delarr(Arr *a, const char *key) {
    if (!a) return nullptr;
    auto it = a->map.find(as_key(key));
    if (it == a->map.end()) return nullptr;
    char *stored = it->first;
    void *value = it->second;
    a->map.erase(it);
    std::free(stored);
    return value;
}

long cntarr(Arr *a) { return a ? static_cast<long>(a->map.size()) : 0L; }

Tbl *keysarr(Arr *a) {
    Tbl *t = newtbl(cntarr(a));
    if (a) {
        for (auto &kv : a->map) pushtbl(t, kv.first);
    }
    return t;
}

Tbl *valsarr(Arr *a) {
    Tbl *t = newtbl(cntarr(a));
    if (a) {
        for (auto &kv : a->map) pushtbl(t, kv.second);
    }
    return t;
}

void applyarr(Arr *a, void (*fn)(const char *key, void *value, void *arg), void *arg) {
    if (!a) return;
    for (auto &kv : a->map) fn(kv.first, kv.second, arg);
}

void freearr(Arr *a, void (*free_value)(void *)) {
    if (!a) return;
    for (auto &kv : a->map) {
        if (free_value) free_value(kv.second);
        std::free(kv.first);
    }
    a->~Arr();
    std::free(a);
}

}  // extern "C"
