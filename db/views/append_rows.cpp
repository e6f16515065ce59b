// The rows of all workers appended to a result view in one block: the
// view's memory is grown once to exactly what it then holds.
#include <cstring>

#include "p_host.h"
#include "views/p_views.h"
#include "views/row_chunks.h"

namespace lg_views {

namespace {

size_t rows_in(Tbl *list) { return static_cast<size_t>(maxtbl(list)); }
size_t rows_in(const RowChunks *chunks) { return chunks->count(); }

// The rows of one list copied to `to`; its bytes.
size_t copy_rows(Tbl *list, char *to, size_t row) {
    const size_t bytes = rows_in(list) * row;
    if (bytes) std::memcpy(to, addrtbl(list, 0), bytes);
    return bytes;
}
size_t copy_rows(RowChunks *chunks, char *to, size_t row) {
    const size_t bytes = chunks->count() * row;
    chunks->move_to(to);
    return bytes;
}

template <class List>
int append_all(Dbptr view, const std::vector<List> &rows, const char *refusal) {
    view.field = view.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(view, reach) != dbTABLE_LEVEL || !reach.table || !reach.relation->transient) {
        elog_log(0, "%s", refusal);
        return dbINVALID;
    }
    Table *table = reach.table;
    const size_t row = static_cast<size_t>(reach.relation->size);
    size_t added = 0;
    for (const List &list : rows) added += rows_in(list);
    if (added == 0 || row == 0) return 0;
    const size_t needed = table->size + added * row;
    if (needed > table->maxsize) {
        char *data = table->data ? static_cast<char *>(lg_realloc(table->data, needed, "table->data"))
                                 : static_cast<char *>(lg_calloc(1, needed, "table->data"));
        lg_resolve::store_release(table->data, data);
        table->maxsize = needed;
    }
    size_t at = table->size;
    for (const List &list : rows) at += copy_rows(list, table->data + at, row);
    // The room grown above holds every row counted: more cannot arrive.
    if (at > table->maxsize) elog_die(0, "*stack*Unexpected failure: %s in file %s, line %d\n", "size > maxsize", __FILE__, __LINE__);
    lg_resolve::store_relaxed(table->size, at);
    lg_resolve::store_relaxed(table->count, static_cast<long>(at / row));
    return 0;
}

}  // namespace

int append_rows(Dbptr view, const std::vector<Tbl *> &rows, const char *refusal) {
    return append_all(view, rows, refusal);
}

int append_rows(Dbptr view, const std::vector<RowChunks *> &rows, const char *refusal) {
    return append_all(view, rows, refusal);
}

}  // namespace lg_views
