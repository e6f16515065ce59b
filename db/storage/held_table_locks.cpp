// Which tables this process holds the table lock of right now.  File locks
// belong to the process and a second lockf of a held range does not wait,
// so code that may run inside a locked stretch (a remap in the middle of an
// append) asks here before it takes or drops the lock itself.
#include <mutex>
#include <set>

#include "storage/p_storage.h"

namespace {

struct Held {
    std::mutex lock;
    std::set<const Table *> tables;
};

Held &held() {
    static Held *h = new Held;  // never destroyed: usable from exit handlers
    return *h;
}

}  // namespace

namespace lg_storage {

void note_table_lock(const Table *table, bool locked) {
    Held &h = held();
    std::lock_guard<std::mutex> g(h.lock);
    if (locked)
        h.tables.insert(table);
    else
        h.tables.erase(table);
}

bool table_lock_held(const Table *table) {
    Held &h = held();
    std::lock_guard<std::mutex> g(h.lock);
    return h.tables.count(table) != 0;
}

}  // namespace lg_storage
