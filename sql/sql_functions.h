// The expression language's functions of places, travel times, regions and
// times, registered as SQL functions of the same names (distance, azimuth,
// ptime, grname, strtime, str2epoch, ...).
#pragma once

#include "sqlite_api.h"

namespace lg_sql {

// SQLITE_OK, or the code of the registration that failed.
int register_functions(sqlite3 *db);

}  // namespace lg_sql
