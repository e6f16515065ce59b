// File states whose length was already waited on and refused.  The wait
// for a whole number of records is for an append in progress, which changes
// the length or the time of the file; a file met again in the very state
// it was refused in is refused at once, so that every look at a broken
// table does not cost another second.
#include <mutex>
#include <set>
#include <tuple>

#include "storage/p_storage.h"

namespace {

using State = std::tuple<dev_t, ino_t, off_t, time_t, long>;

struct Refused {
    std::mutex lock;
    std::set<State> states;
};

Refused &refused() {
    static Refused *r = new Refused;  // never destroyed: usable from exit handlers
    return *r;
}

State state_of(const struct stat &st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

constexpr size_t kRemembered = 1000;  // a bound for long-running processes

}  // namespace

namespace lg_storage {

bool length_refused_before(const struct stat &st) {
    Refused &r = refused();
    std::lock_guard<std::mutex> g(r.lock);
    return r.states.count(state_of(st)) != 0;
}

void note_length_refused(const struct stat &st) {
    Refused &r = refused();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.states.size() >= kRemembered) r.states.clear();
    r.states.insert(state_of(st));
}

}  // namespace lg_storage
