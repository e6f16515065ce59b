// Stbl: a sorted set of pointers under the caller's comparison.  Members
// are the caller's; the set holds them, in order, until it is released.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "lg_allocator.h"
#include "p_host.h"

namespace {

using Compare = int (*)(const void *, const void *);

struct MemberLess {
    Compare compare;
    bool operator()(void *a, void *b) const { return compare(a, b) < 0; }
};

using Set = std::set<void *, MemberLess, lg_host::Allocator<void *>>;

// Without a comparison the members are ordered by their values as unsigned
// numbers, which suits sets of record numbers stored in the pointers.
int compare_addresses(const void *a, const void *b) {
    auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

struct Stbl {
    Set set;
    explicit Stbl(Compare c) : set(MemberLess{c}) {}
};

extern "C" {

Stbl *newstbl(int (*compare)(const void *a, const void *b)) {
    void *room = lg_malloc(sizeof(Stbl), "stbl");
    return new (room) Stbl(compare ? compare : compare_addresses);
}

// Members often come in order (record numbers): the end is tried first,
// which costs one comparison when it is not the place.
void *addstbl(Stbl *s, void *v) { return *s->set.insert(s->set.end(), v); }

void *getstbl(Stbl *s, void *v) {
    if (!s) return nullptr;
    auto it = s->set.find(v);
    return it == s->set.end() ? nullptr : *it;
}

long maxstbl(Stbl *s) { return s ? static_cast<long>(s->set.size()) : 0L; }

Tbl *tblstbl(Stbl *s) {
    Tbl *t = newtbl(maxstbl(s));
    if (s) {
        for (void *m : s->set) pushtbl(t, m);
    }
    return t;
}

void freestbl(Stbl *s, void (*free_member)(void *)) {
    if (!s) return;
    if (free_member) {
        for (void *m : s->set) free_member(m);
    }
    s->~Stbl();
    std::free(s);
}

}  // extern "C"
