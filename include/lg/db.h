/*
 * lg/db.h -- the liblg API: database pointers, constants and every db* call.
 *
 * Conventions, stated once for every call below:
 *
 *  - A Dbptr names a database, table, field and record by four integers.
 *    It is passed and returned by value; a call that changes one takes its
 *    address.
 *  - Calls return a status: 0, a count or a record number on success, and
 *    dbINVALID (-102) on failure; a few return -1 where they say so.  A call
 *    that returns a Dbptr returns one holding dbINVALID on failure.
 *  - Failures are registered in the host error log (<lg/host.h>, elog_log),
 *    never printed; read them with elog_string() or elog_print().
 *  - Texts and lists returned to the caller are the caller's to free, unless
 *    the call says they belong to the database.  db_nullstr is shared and is
 *    never freed.
 */
#ifndef LG_DB_H
#define LG_DB_H

#include "lg/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LG_VERSION_TEXT "0.1.0"

/* The version of the library a program runs against. */
const char *lg_version(void);

typedef struct Dbptr {
    long database;
    long table;
    long field;
    long record;
} Dbptr;

#define dbALL (-501)
#define dbSCRATCH (-504)
#define dbNULL (-505)
#define dbINVALID (-102)

#ifdef __cplusplus
}
#endif

#endif /* LG_DB_H */
