// The insertion dbaddv ends in: the key-checked insertion of the keys
// subsystem, which compares the assembled record with the table's, fills
// a missing id and appends it.
#include "dbaddv_insert.h"

namespace lg_storage {

long dbaddv_insert(Dbptr db) { return dbaddchk(db, nullptr); }

}  // namespace lg_storage
