// The databases the module's tables open, counted: a database is closed
// when the last table that opened it goes, and never when it was open in
// the process before the module opened it (dbclose closes a database for
// everyone who opened it).
#pragma once

#include <string>

#include "lg/db.h"

namespace lg_sql {

// Opens path "r" or, for writing, "r+" (a database already open is the
// one the library gives, in the mode it was first opened in).  false with
// *error when it can't be opened.
bool acquire_database(const std::string &path, bool write, Dbptr *db, std::string *error);
void release_database(Dbptr db);

}  // namespace lg_sql
