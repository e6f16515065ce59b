// Tbl: ordered lists of pointers, and record lists of fixed-size records
// laid back to back.  One representation serves both: `size` bytes an entry.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "p_host.h"

namespace {

constexpr long kPointer = static_cast<long>(sizeof(void *));

char *slot(Tbl *t, long i) { return t->data + i * t->size; }

// Room at least doubles from 8 and never shrinks: room 8 asked for 20 becomes 16, then 32. The
// count stays as it was and new bytes are not cleared. Any slot address taken earlier may be stale
// afterwards.
void reserve(Tbl *t, long n) {
    if (n <= t->room) return;
    long room = t->room < 8 ? 8 : t->room;
    while (room < n) room *= 2;
    t->data = static_cast<char *>(lg_realloc(t->data, static_cast<size_t>(room * t->size), "tbl"));
    t->room = room;
}

// Stores the entry v into slot i: the pointer itself, or the record it points to.
void store(Tbl *t, long i, void *v) {
    if (t->records) {
        if (v) std::memcpy(slot(t, i), v, static_cast<size_t>(t->size));
        else std::memset(slot(t, i), 0, static_cast<size_t>(t->size));
    } else {
        std::memcpy(slot(t, i), &v, sizeof v);
    }
}

// For a record list this is the address inside the list's own memory, so it holds only until the
// list grows or its entries shift. For a pointer list it is the stored pointer.
void *entry(Tbl *t, long i) {
    if (t->records) return slot(t, i);
    void *v;
    std::memcpy(&v, slot(t, i), sizeof v);
    return v;
}

Tbl *make(long n, long size, int records) {
    Tbl *t = static_cast<Tbl *>(lg_calloc(1, sizeof(Tbl), "tbl"));
    t->size = size;
    t->records = records;
    // Room for at least one entry means data is not null even in an empty list, which lets callers
    // copy into it directly.
    reserve(t, n > 0 ? n : 1);
    return t;
}

}  // namespace

extern "C" {

Tbl *newtbl(long n) { return make(n, kPointer, 0); }

Tbl *inittbl(void *, long n, int, void *, long size) { return make(n, size > 0 ? size : 1, 1); }

void *gettbl(Tbl *t, long i) {
    if (!t || i < 0 || i >= t->count) return nullptr;
    return entry(t, i);
}

void *addrtbl(Tbl *t, long i) {
    if (!t || i < 0 || i >= t->count) return nullptr;
    return slot(t, i);
}

// A negative i appends, and the result is the index used, where pushtbl and instbl return the new
// count.
long settbl(Tbl *t, long i, void *v) {
    if (i < 0) i = t->count;
    if (i >= t->count) {
        reserve(t, i + 1);
        // Clears the skipped slots, so they read as null pointers or zero records: with count 3
        // and i 6, slots 3 to 6 are zeroed and count becomes 7.
        std::memset(slot(t, t->count), 0, static_cast<size_t>((i + 1 - t->count) * t->size));
        t->count = i + 1;
    }
    store(t, i, v);
    return i;
}

long pushtbl(Tbl *t, void *v) {
    reserve(t, t->count + 1);
    store(t, t->count, v);
    return ++t->count;
}

// A negative i means the front here, not the end as in settbl. At or past the end nothing has to
// move, so settbl does the work and fills any gap.
long instbl(Tbl *t, long i, void *v) {
    if (i < 0) i = 0;
    if (i >= t->count) {
        settbl(t, i, v);
        return t->count;
    }
    reserve(t, t->count + 1);
    std::memmove(slot(t, i + 1), slot(t, i), static_cast<size_t>((t->count - i) * t->size));
    store(t, i, v);
    return ++t->count;
}

long unshifttbl(Tbl *t, void *v) { return instbl(t, 0, v); }

void *deltbl(Tbl *t, long i) {
    if (!t || i < 0 || i >= t->count) return nullptr;
    // A record list hands back nothing: the record's bytes go with the slot.
    void *v = t->records ? nullptr : entry(t, i);
    std::memmove(slot(t, i), slot(t, i + 1), static_cast<size_t>((t->count - i - 1) * t->size));
    t->count--;
    return v;
}

void *poptbl(Tbl *t) {
    if (!t || t->count == 0) return nullptr;
    return deltbl(t, t->count - 1);
}

// Null and empty lists are caught by deltbl's range check.
void *shifttbl(Tbl *t) { return deltbl(t, 0); }

Tbl *cattbl(Tbl *a, Tbl *b) {
    if (!a || !b || b->count == 0) return a;
    if (a->size != b->size) {
        elog_log(0, "cattbl: lists of %ld and %ld byte entries", a->size, b->size);
        return a;
    }
    long n = b->count;  // b may be a itself
    reserve(a, a->count + n);
    // b->data must be read after reserve, which may have moved it when b is a.
    std::memmove(slot(a, a->count), b->data, static_cast<size_t>(n * b->size));
    a->count += n;
    return a;
}

Tbl *duptbl(Tbl *t, void *(*copy)(void *)) {
    if (!t) return nullptr;
    Tbl *d = make(t->count, t->size, t->records);
    std::memcpy(d->data, t->data, static_cast<size_t>(t->count * t->size));
    d->count = t->count;
    // Records were already duplicated byte for byte; only pointer entries go through copy, each
    // replacing the shared pointer.
    if (copy && !t->records) {
        for (long i = 0; i < d->count; i++) store(d, i, copy(entry(t, i)));
    }
    return d;
}

long applytbl(Tbl *t, void (*fn)(void *, void *), void *arg) {
    // The count is taken once, so entries fn appends are not visited, and fn must not remove any.
    long n = maxtbl(t);
    for (long i = 0; i < n; i++) fn(entry(t, i), arg);
    return n;
}

void clrtbl(Tbl *t, void (*free_entry)(void *)) {
    if (!t) return;
    if (free_entry && !t->records) {
        for (long i = 0; i < t->count; i++) free_entry(entry(t, i));
    }
    // The memory is kept, so the list can be refilled without allocating.
    t->count = 0;
}

void freetbl(Tbl *t, void (*free_entry)(void *)) {
    if (!t) return;
    clrtbl(t, free_entry);
    std::free(t->data);
    std::free(t);
}

// The arguments must end with a null char pointer; a null s gives an empty list.
Tbl *strtbl(char *s, ...) {
    Tbl *t = newtbl(8);
    va_list ap;
    va_start(ap, s);
    for (char *p = s; p; p = va_arg(ap, char *)) pushtbl(t, p);
    va_end(ap);
    return t;
}

// Cuts s in place, and the entries point into it, so s must be writable and outlive the list.
// Blanks and tabs separate in runs: " a  b " gives "a" and "b". Other separators keep empty
// pieces: "a,,b," gives "a", "", "b" and "".
Tbl *split(char *s, int c) {
    Tbl *t = newtbl(8);
    if (!s) return t;
    bool runs = c == ' ' || c == '\t';
    char *p = s;
    if (runs) {
        while (*p == c) p++;
        if (!*p) return t;
    }
    for (;;) {
        pushtbl(t, p);
        // strchr finds the terminator itself for c == 0: no cut then.
        char *end = c ? std::strchr(p, c) : nullptr;
        if (!end) break;
        *end++ = '\0';
        if (runs) {
            while (*end == c) end++;
            // A trailing run ends the list here, before an empty last piece could be pushed.
            if (!*end) break;
        }
        p = end;
    }
    return t;
}

char *jointbl(Tbl *t, const char *sep) {
    // Here n starts at 1 for the terminator. This pass must count just what the second one writes;
    // a null entry adds no text but keeps its separator, so "a", null, "b" joined by "," gives
    // "a,,b".
    size_t seplen = sep ? std::strlen(sep) : 0, n = 1;
    for (long i = 0; i < maxtbl(t); i++) {
        const char *e = static_cast<const char *>(entry(t, i));
        n += (e ? std::strlen(e) : 0) + (i ? seplen : 0);
    }
    char *out = static_cast<char *>(lg_malloc(n, "jointbl"));
    char *p = out;
    for (long i = 0; i < maxtbl(t); i++) {
        if (i && seplen) {
            std::memcpy(p, sep, seplen);
            p += seplen;
        }
        const char *e = static_cast<const char *>(entry(t, i));
        if (e) {
            size_t k = std::strlen(e);
            std::memcpy(p, e, k);
            p += k;
        }
    }
    *p = '\0';
    return out;
}

}  // extern "C"
