/*
 * lg/db.h -- the liblg API: database pointers, constants, the answer union
 * of dbquery and every db* call.
 *
 * Conventions, stated once for every call below:
 *
 *  - A Dbptr names a database, a table, a field and a record by four
 *    integers.  It is passed and returned by value; a call that changes
 *    one takes its address.  dbALL, dbSCRATCH and dbNULL stand in the
 *    members as described with the constants.
 *  - Calls return a status: 0, a count or a record number on success, and
 *    dbINVALID (-102) on failure; a few return -1 where they say so.  A
 *    call that returns a Dbptr returns one holding dbINVALID on failure
 *    (dbinvalid() has all four members dbINVALID; callers test the member
 *    they need).
 *  - Failures are registered in the host error log (<lg/host.h>, elog_log),
 *    never printed; read them with elog_string() or elog_print().  The few
 *    states a program cannot recover from end the process, and the calls
 *    that can do so say it.
 *  - Texts and lists returned to the caller are the caller's to free,
 *    unless the call says they belong to the database.  db_nullstr is
 *    shared, marks an absent text and is never freed.
 *  - Running out of memory ends the process with the library's
 *    "Out of memory" message; no call returns failure for that reason.
 *  - NULL output arguments are not accepted unless a call says so.
 *  - The registry of open databases is shared by all threads; a database
 *    must not be closed while another thread uses it, and one database's
 *    views are made and freed by one thread at a time.
 */
#ifndef LG_DB_H
#define LG_DB_H

#include <stdint.h>

#include "lg/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LG_VERSION_TEXT "0.1.0"

/* The version of the library a program runs against. */
const char *lg_version(void);

/* ------------------------------------------------------------------ */
/* Database pointers.                                                  */
/* ------------------------------------------------------------------ */

/* Four signed 64-bit integers, exactly 32 bytes: the same layout is
 * stored raw in view rows and in dbDBPTR fields, so it must not follow
 * the platform's size of long.  On the Linux targets int64_t is long,
 * which the library's "%ld" messages and long results rely on. */
typedef struct Dbptr {
    int64_t database;  /* registry slot, 0..999                         */
    int64_t table;     /* relation id in the database's schema          */
    int64_t field;     /* field index in the relation                   */
    int64_t record;    /* record number, 0..count-1                     */
} Dbptr;

/* Values that stand in pointer members. */
#define dbALL (-501)      /* the whole level: all tables, fields or records */
#define dbSCRATCH (-504)  /* record only: the table's scratch record        */
#define dbNULL (-505)     /* record only: the relation's null record        */
#define dbINVALID (-102)  /* invalid; also the general failure status       */

/* What a pointer reaches, as answered by dbresolve (-402 never is). */
#define dbDATABASE_LEVEL (-401)
#define dbTABLE_LEVEL (-403)
#define dbFIELD_LEVEL (-404)
#define dbRECORD_LEVEL (-405)

/* Field types. */
#define dbBOOLEAN 1
#define dbINTEGER 2    /* decimal integer text                  */
#define dbREAL 3       /* floating-point text                   */
#define dbTIME 4       /* epoch seconds as floating-point text  */
#define dbYEARDAY 5    /* integer date yyyyddd as text          */
#define dbSTRING 6
#define dbLINK 8
#define dbWAVEFORM 136
#define dbRESPONSE 137
#define dbBFLOAT 138   /* raw binary float in the record        */
#define dbBDOUBLE 139
#define dbBSHORT 140
#define dbBINT 141
#define dbDBPTR 142    /* a raw 32-byte Dbptr in the record     */

/* Kinds of a text value (dbstrtype). */
#define strREAL 166
#define strINTEGER 167
#define strNULL 168
#define strSTRING 169
#define strTIME 170
#define strEXPR 171
#define strFIELD 172
#define strUNKNOWN 173

/* Option flags of the sort and join operators. */
#define dbSORT_REVERSE 1
#define dbSORT_UNIQUE 2
#define dbOUTER_JOIN 2

/* Query codes of dbquery. */
#define dbCOUNT (-301)
#define dbDATABASE_COUNT (-302)
#define dbTABLE_COUNT (-303)
#define dbFIELD_COUNT (-304)
#define dbRECORD_COUNT (-305)
#define dbDESCRIPTION (-306)
#define dbSCHEMA_DESCRIPTION (-307)
#define dbDATABASE_DESCRIPTION (-308)
#define dbTABLE_DESCRIPTION (-309)
#define dbFIELD_DESCRIPTION (-310)
#define dbDETAIL (-311)
#define dbSCHEMA_DETAIL (-312)
#define dbDATABASE_DETAIL (-313)
#define dbTABLE_DETAIL (-314)
#define dbFIELD_DETAIL (-315)
#define dbNAME (-316)
#define dbSCHEMA_NAME (-317)
#define dbDATABASE_NAME (-318)
#define dbTABLE_NAME (-319)
#define dbFIELD_NAME (-320)
#define dbTABLE_PRESENT (-321)
#define dbSIZE (-322)
#define dbTABLE_SIZE (-323)
#define dbFIELD_SIZE (-324)
#define dbTYPE (-325)
#define dbFORMAT (-326)
#define dbFIELD_UNITS (-327)
#define dbFIELD_TYPE (-328)
#define dbTABLE_FILENAME (-329)
#define dbDBPATH (-330)
#define dbTABLE_DIRNAME (-331)
#define dbPRIMARY_KEY (-332)
#define dbALTERNATE_KEY (-333)
#define dbFOREIGN_KEYS (-334)
#define dbUNIQUE_ID_NAME (-336)
#define dbSCHEMA_DEFAULT (-338)
#define dbFIELD_RANGE (-341)
#define dbVIEW_TABLE_COUNT (-342)
#define dbRECORD_SIZE (-343)
#define dbFIELD_FORMAT (-344)
#define dbFIELD_INDEX (-345)
#define dbTABLE_ADDRESS (-346)
#define dbTABLE_FIELDS (-347)
#define dbFIELD_TABLES (-348)
#define dbVIEW_TABLES (-349)
#define dbLINK_FIELDS (-350)
#define dbSCHEMA_FIELDS (-351)
#define dbTABLE_IS_WRITEABLE (-352)
#define dbTABLE_IS_WRITABLE (-352)
#define dbTABLE_IS_VIEW (-353)
#define dbFIELD_BASE_TABLE (-354)
#define dbTABLE_IS_TRANSIENT (-355)
#define dbTIMEDATE_NAME (-356)
#define dbDATABASE_FILENAME (-357)
#define dbSCHEMA_TABLES (-358)
#define dbDATABASE_IS_WRITEABLE (-359)
#define dbDATABASE_IS_WRITABLE (-359)
#define dbLASTIDS (-360)
#define dbIDSERVER (-361)
#define dbLOCKS (-362)
#define dbSCHEMA_LIST (-363)
#define dbTABLE_IS_ADDABLE (-364)
#define dbDATABASE_FILES (-365)
#define dbFIELD_SEPARATOR (-366)
#define dbRECORD_SEPARATOR (-367)
#define dbTABLE_CREATION (-368)
#define dbOTHER_KEY (-370)

/* Every public constant by name, for programs that take constant names
 * as text: Dbxlatn entries, in a fixed order that callers may rely on. */
typedef struct Xlat {
    const char *name;
    int num;
} Xlat;

extern const Xlat Dbxlat[];
extern const int Dbxlatn;

/* The shared empty text that marks an absent optional text.  Never
 * write through it or free it. */
extern char *db_nullstr;

/* When nonzero, unloading the library writes "_fini executed\n" to
 * standard error. */
extern int db_noisy_fini;

/* Where dbquery stores its answer (the caller points at a variable of
 * the type the query code answers).  Texts and lists answered belong to
 * the database. */
typedef union Dbvalue {
    char *t;
    long i;
    double d;
    Dbptr db;
    Tbl *tbl;
    Arr *arr;
    char s[1024];
} Dbvalue;

/* The records behind a pointer; their layout is private to the library.
 * Calls that hand them out exist for the library's own subsystems and for
 * programs that inspect structures. */
typedef struct Database Database;
typedef struct Schema Schema;
typedef struct Attribute Attribute;
typedef struct Relation Relation;
typedef struct Field Field;
typedef struct Table Table;

/* ------------------------------------------------------------------ */
/* Pointers, resolution and release.                                   */
/* ------------------------------------------------------------------ */

/* A pointer with all four members dbINVALID. */
Dbptr dbinvalid(void);

/* Checks db against the registry and the schema and reports how far it
 * reaches: dbDATABASE_LEVEL, dbTABLE_LEVEL, dbFIELD_LEVEL, dbRECORD_LEVEL,
 * or dbINVALID (with a registered message naming the bad member).  The
 * outputs (each may be NULL) are filled as far as the pointer reaches and
 * are NULL or 0 beyond: the database, relation, table and field records,
 * and the address and length of the bytes named.  A field of a view
 * resolves through the row's stored pointer to the base record, so the
 * outputs then describe the constituent.  The first resolution that
 * reaches a table opens it, and the first naming dbNULL or dbSCRATCH
 * makes that record. */
int dbresolve(Dbptr db, Database **database, Relation **relation,
              Table **table, Field **field, char **location, long *length);

/* Sets db->field to dbALL.  For a record or table of a view: the address
 * of that view row (the first row for the table), an array of dbsize()
 * pointers.  Otherwise db itself, a one-element array. */
Dbptr *dbref(Dbptr *db);

/* The number of pointers in a row of db's table: the number of
 * constituents of a view, 1 for anything else (also when db does not
 * name a table). */
int dbsize(Dbptr db);

/* Frees what db names with field and record taken as dbALL: at table
 * level the table and its relation (in practice a view; its id is reused
 * by the next view), at database level the whole database (as dbclose).
 * 0 on success; dbINVALID when db does not resolve, or when closing,
 * syncing or unmapping a table file failed (the release completes
 * anyway).  Any other level: 0 and nothing is done. */
int dbfree(Dbptr db);

/* Closes db's database for all who opened it: dbfree of
 * {db.database, dbALL, dbALL, dbALL}.  dbINVALID when the id is not open. */
int dbclose(Dbptr db);
int LGdbclose(Dbptr db);

/* ------------------------------------------------------------------ */
/* Opening.                                                            */
/* ------------------------------------------------------------------ */

/* Opens the database named by path with opentype "r" or "r+", reading
 * its descriptor and compiling its schema.  A name (or another name with
 * the same absolute path) already open gives the same database whatever
 * the mode.  0 with *db = {id, dbALL, dbALL, dbALL}; dbINVALID with
 * db->database dbINVALID on failure (registry unchanged).  Ends the
 * process when the locking mode is "nfs" and no id server is given. */
int dbopen(char *path, char *opentype, Dbptr *db);
int LGdbopen(char *path, char *opentype, Dbptr *db);

/* Opens a database name, a "database.table" name (a "." in the base name
 * only), or "-" (a saved view on standard input).  The record count of
 * the table or view, or 0 when only a database was named; dbINVALID on
 * failure.  *dbp gets the pointer (database, or table level). */
long dbopen_database(char *name, char *permissions, Dbptr *dbp);

/* As dbopen_database, but a name without "." names a table of the
 * database already in *dbp, and the result is always the record count. */
long dbopen_table(char *name, char *permissions, Dbptr *dbp);

/* Reads the descriptor file at path into database: 1 for the
 * parameter-file form (first byte "#"), 0 for the plain form, dbINVALID
 * when the file cannot be opened, is empty, does not parse or holds no
 * line.  Ends the process like dbopen for "nfs" without an id server. */
int dbread_descriptor(Database *database, char *path);

/* The default schema name: $SCHEMA_DEFAULT when set (even empty), else
 * the library's default.  Belongs to the library. */
char *default_schema(void);

/* The locking mode from $DBLOCKS into database->locks: unset or "none"
 * 0, "nfs" -2, anything else (empty included) -1. */
void dbset_locks_from_env(Database *database);

/* $DBIDSERVER, when set, into database->idserver.  When it is unset and
 * the locking mode is "nfs" the process ends. */
void dbset_idserver_from_env(Database *database);

/* Closes every open database; runs when the library is unloaded. */
void _db_fini(void);

/* ------------------------------------------------------------------ */
/* Schemas.                                                            */
/* ------------------------------------------------------------------ */

/* Compiles the schema text s into the schema of db's database (any
 * pointer into an open database will do).  0 on success; nonzero after
 * registering every error, with the statements before an error kept in
 * the schema; dbINVALID when db names no open database.  New relations
 * take the lowest free table ids. */
int dbcompile(Dbptr db, char *s);

#ifdef __cplusplus
}
#endif

#endif /* LG_DB_H */
