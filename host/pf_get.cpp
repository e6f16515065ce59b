// Parameter-file values after compilation: making, storing and releasing
// them, and the read-only calls that walk a compiled file.
#include <cstdlib>
#include <new>

#include "p_pf.h"

namespace lg_host {

Pf *pf_new(int type) {
    // Placed in checked memory so that running out ends the process with the
    // library's message rather than an exception.
    Pf *pf = new (lg_malloc(sizeof(Pf), "Pf")) Pf;
    pf->type = type;
    return pf;
}

void pf_delete(Pf *pf) {
    if (!pf) return;
    // Depth is bounded by the compiler's nesting limit, so recursion is safe.
    for (Pf *child : pf->items) pf_delete(child);
    pf->~Pf();
    std::free(pf);
}

void pf_set(Pf *arr, std::string_view key, Pf *value) {
    auto found = arr->where.find(key);
    if (found != arr->where.end()) {
        pf_delete(arr->items[found->second]);
        arr->items[found->second] = value;
        return;
    }
    arr->where.emplace(PfText(key), arr->items.size());
    arr->keys.emplace_back(key);
    arr->items.push_back(value);
}

}  // namespace lg_host

namespace {

Pf *member(Pf *pf, const char *key) {
    if (!pf || !key || pf->type != PFARR) return nullptr;
    auto found = pf->where.find(std::string_view(key));
    return found == pf->where.end() ? nullptr : pf->items[found->second];
}

}  // namespace

extern "C" {

char *pfget_string(Pf *pf, const char *key) {
    Pf *value = member(pf, key);
    return value && value->type == PFSTRING ? value->text.data() : nullptr;
}

Pf *pfget(Pf *pf, const char *key, int *type) {
    Pf *value = member(pf, key);
    if (type) *type = value ? value->type : 0;
    return value;
}

int pftype(Pf *pf) { return pf ? pf->type : 0; }

long pfcount(Pf *pf) {
    if (!pf || pf->type == PFSTRING) return 0;
    return static_cast<long>(pf->items.size());
}

Pf *pfindex(Pf *pf, long i) {
    if (!pf || pf->type != PFTBL || i < 0 || i >= static_cast<long>(pf->items.size())) return nullptr;
    return pf->items[static_cast<size_t>(i)];
}

const char *pfkey(Pf *pf, long i) {
    if (!pf || pf->type != PFARR || i < 0 || i >= static_cast<long>(pf->keys.size())) return nullptr;
    return pf->keys[static_cast<size_t>(i)].c_str();
}

const char *pfstring(Pf *pf) { return pf && pf->type == PFSTRING ? pf->text.c_str() : nullptr; }

void pffree(Pf *pf) { lg_host::pf_delete(pf); }

}  // extern "C"
