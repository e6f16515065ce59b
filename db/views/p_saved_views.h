// What the writer and reader of saved views share: the header's line
// buffer, and the reader with the one extra check that name lookup needs
// (the view must be of the database being looked in).
#pragma once

#include <cstdio>

#include "p_db.h"

namespace lg_views {

// Each header line is read into a buffer of this many bytes, newline and
// terminator included.
constexpr size_t kViewLineBytes = 1024;

// The most bytes of rows a reader holds: the machine's memory, unless a
// test has set a smaller limit (0 restores it).
size_t view_memory_limit();
void set_view_memory_limit(size_t bytes);

// dbread_view, refusing a view whose "#Database" line names another
// database than `expected` when that is given (it is then used as the
// database, not opened again).
long read_saved_view(FILE *file, Dbptr *dbr, const char *view_name, Database *expected);

}  // namespace lg_views
