// The one place where name lookup meets saved views: a table name that is
// not a relation of the schema may name a view saved in a file along the
// database's table path.  Reading saved views belongs to the views subsystem.
#pragma once

#include "p_db.h"

extern "C" {

// Looks for a saved view called table_name for database: 0 with *view set
// to the view's pointer (its relation added to the schema), or dbINVALID
// with *view untouched when there is none.  Registers nothing: lookup
// failures show only as dbINVALID members.
int db_lookup_saved_view(Database *database, char *table_name, Dbptr *view);

}  // extern "C"
