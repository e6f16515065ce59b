// SQLite as the module's files see it: the plain interface in a program that
// links SQLite, or, in the loadable extension, the extension interface,
// whose sqlite3_* names call through the table of SQLite's calls that the
// loader hands to the entry point (kept in extension_entry.cpp).
#pragma once

#if defined(LG_SQLITE_LOADABLE)
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif
