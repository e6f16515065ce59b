// Appending a record to a table held in memory: the block doubles whenever
// the record does not fit, so n appends copy O(n) bytes in all.
#include <cstring>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/p_storage.h"

extern "C" {

long transient_append(Table *table, const char *record) {
    if (table->rel->size <= 0) return dbINVALID;
    const size_t record_size = static_cast<size_t>(table->rel->size);
    if (table->size + record_size > table->maxsize) {
        size_t room = table->maxsize ? table->maxsize : record_size * 50;
        while (table->size + record_size > room) room *= 2;
        auto *data = static_cast<char *>(lg_realloc(table->data, room, "table->data"));
        std::memset(data + table->maxsize, 0, room - table->maxsize);
        lg_resolve::store_release(table->data, data);
        table->maxsize = room;
    }
    std::memcpy(table->data + table->size, record, record_size);
    const size_t size = table->size + record_size;
    lg_resolve::store_relaxed(table->size, size);
    const long count = static_cast<long>(size / record_size);
    lg_resolve::store_relaxed(table->count, count);
    return count - 1;
}

}  // extern "C"
