// Where dbaddv hands over the record it assembled: the one call from table
// storage up to key-checked insertion.
#pragma once

#include "p_db.h"

namespace lg_storage {

// Adds the scratch record of db's table.  What dbaddv returns: the new
// record's number, or a negative code.
long dbaddv_insert(Dbptr db);

}  // namespace lg_storage
