// Where opening "database.table" names and views on standard input meets
// the calls that do the work: table lookup and counting, and the saved view
// reader.
#pragma once

#include "p_db.h"

// The table named within db's database: *table gets its pointer and the
// result is its record count; dbINVALID (table member invalid) when there
// is no such table or it cannot be counted.
long db_open_lookup_table(Dbptr db, char *name, Dbptr *table);

// Reads a saved view from standard input into *view; its record count,
// or dbINVALID ("Error reading view from stdin\n" when none can be read,
// *view then dbinvalid()).
long db_open_stdin_view(Dbptr *view);
