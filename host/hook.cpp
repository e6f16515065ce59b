// Hook: the caller-held handle through which an operation keeps its private
// state (compiled patterns, indexes, buffers) from one call to the next.
// The handle only owns the state's release; what p holds is the owner's.
#include <pthread.h>

#include <cstdlib>

#include "p_host.h"

extern "C" {

Hook *new_hook(void (*free_p)(void *)) {
    Hook *h = static_cast<Hook *>(lg_calloc(1, sizeof(Hook), "Hook"));
    h->magic = HOOK_MAGIC;
    h->free = free_p;
    h->type = 0;
    h->p = nullptr;
    pthread_mutex_init(&h->lock, nullptr);
    return h;
}

void free_hook(Hook **hp) {
    if (!hp || !*hp) return;
    Hook *h = *hp;
    // A handle that is not one (never made by new_hook, or released through
    // another copy of the pointer) is left alone: freeing it would corrupt
    // the heap far from the fault.
    if (h->magic != HOOK_MAGIC) {
        elog_log(0, "free_hook: %p is not a valid hook", static_cast<void *>(h));
        *hp = nullptr;
        return;
    }
    if (h->free && h->p) h->free(h->p);
    h->p = nullptr;
    h->magic = 0;
    pthread_mutex_destroy(&h->lock);
    std::free(h);
    *hp = nullptr;
}

}  // extern "C"
