// Stand-in for the index release the core calls when a table is freed
// (dbfree_index), filled in when indexes arrive.  Nothing can
// build an index yet, so a table never holds one; should one appear, it is
// reported rather than released half-way.
#include "p_db.h"

extern "C" {

void dbfree_index(Dbindex *index) {
    if (index) elog_fault(0, "dbfree_index: indexes are not released by this library yet\n");
}

}  // extern "C"
