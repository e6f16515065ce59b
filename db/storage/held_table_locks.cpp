// Which tables this process holds the table lock of right now, and which
// thread took it.  File locks belong to the process and a second lockf of a
// held range does not wait, so code that may run inside a locked stretch (a
// remap in the middle of an append) asks here before it takes or drops the
// lock itself, and knows when another thread of the process is appending.
#include <map>
#include <mutex>
#include <thread>

#include "storage/p_storage.h"

namespace {

struct Held {
    std::mutex lock;
    std::map<const Table *, std::thread::id> tables;  // and the thread that took it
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
        h.tables[table] = std::this_thread::get_id();
    else
        h.tables.erase(table);
}

Lock_holder table_lock_holder(const Table *table) {
    Held &h = held();
    std::lock_guard<std::mutex> g(h.lock);
    const auto it = h.tables.find(table);
    if (it == h.tables.end()) return Lock_holder::nobody_here;
    return it->second == std::this_thread::get_id() ? Lock_holder::this_thread : Lock_holder::another_thread;
}

}  // namespace lg_storage
