// The SQL interface to lg databases, for a program that links SQLite and
// this library: the virtual-table module "lg", the library's functions in
// SQL, lg_attach and lg_visited, registered on one connection.
//
//   CREATE VIRTUAL TABLE t USING lg(DATABASE, TABLE [, write]);
//   SELECT lg_attach('path/db' [, 'write']);
//
// docs/sql.md describes the tables, their columns and what is searched
// through the library's indexes.
#pragma once

#include "sqlite_api.h"

namespace lg_sql {

// Registers the module, the functions and lg_attach on db: SQLITE_OK, or
// SQLite's code of the failed registration.
int register_all(sqlite3 *db);

// Makes a table "NAME" USING lg(database, NAME [, write]) for every table
// of the database: with write, every table of its schema; without, those
// that have a file.  Tables already made under a name are left as they
// are.  The number made, or -1 with *error (sqlite3_malloc'ed, the
// caller's to sqlite3_free) saying why.
int attach_database(sqlite3 *db, const char *database, bool write, char **error);

}  // namespace lg_sql
