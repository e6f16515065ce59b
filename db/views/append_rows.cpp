// The rows of all workers appended to a result view in one block: the
// view's memory is grown once to exactly what it then holds.
#include <cstring>

#include "p_host.h"
#include "views/p_views.h"

namespace lg_views {

int append_rows(Dbptr view, const std::vector<Tbl *> &rows, const char *refusal) {
    view.field = view.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(view, reach) != dbTABLE_LEVEL || !reach.table || !reach.relation->transient) {
        elog_log(0, "%s", refusal);
        return dbINVALID;
    }
    Table *table = reach.table;
    const size_t row = static_cast<size_t>(reach.relation->size);
    size_t added = 0;
    for (Tbl *list : rows) added += static_cast<size_t>(maxtbl(list));
    if (added == 0 || row == 0) return 0;
    const size_t needed = table->size + added * row;
    if (needed > table->maxsize) {
        char *data = table->data ? static_cast<char *>(lg_realloc(table->data, needed, "table->data"))
                                 : static_cast<char *>(lg_calloc(1, needed, "table->data"));
        lg_resolve::store_release(table->data, data);
        table->maxsize = needed;
    }
    size_t at = table->size;
    for (Tbl *list : rows) {
        const size_t bytes = static_cast<size_t>(maxtbl(list)) * row;
        if (bytes) std::memcpy(table->data + at, addrtbl(list, 0), bytes);
        at += bytes;
    }
    // The room grown above holds every row counted: more cannot arrive.
    if (at > table->maxsize) elog_die(0, "*stack*Unexpected failure: %s in file %s, line %d\n", "size > maxsize", __FILE__, __LINE__);
    lg_resolve::store_relaxed(table->size, at);
    lg_resolve::store_relaxed(table->count, static_cast<long>(at / row));
    return 0;
}

}  // namespace lg_views
