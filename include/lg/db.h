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
 *    dbINVALID (-102) on failure.  These give -1 on failure instead, as
 *    each says: the services dbnextid, incrid, dbidrequest, dbadd_remark
 *    and dbget_remark; dbfind (also -2 and -3: nothing found);
 *    dbupdate_index, dbsave_index, dbsort_in_place, dbadd_bundle,
 *    dbadd2creation, dbselect, dbextfile, eqfunct, and dbcopy when an
 *    expression does not compile.  dbtablepath gives nonzero, dbcompile
 *    nonzero after a schema error, and dbaddchk and dbaddv -(103 + r) for
 *    a key conflict with record r.  A call that returns a Dbptr returns
 *    one holding dbINVALID on failure (dbinvalid() has all four members
 *    dbINVALID; callers test the member they need); one that returns a
 *    pointer returns 0.
 *  - Failures are registered in the host error log (<lg/host.h>, elog_log),
 *    not printed; read them with elog_string() or elog_print().  Output
 *    by design apart: the listings and dumps write where they say
 *    (dbselect, the dbshow and show_ family), and dbex_debug traces
 *    evaluation on standard output.
 *  - Reported at once on standard error as well (elog_complain,
 *    elog_notify; to the program's reporter instead when it set one with
 *    elog_set_reporter), each where the result cannot carry the news:
 *      warnings of calls that succeed: a value cut to fit its field
 *        (dbputv, dbaddv); attributes whose descriptions or details differ,
 *        a plain key after a range key (schemas, dbcompile); a descriptor
 *        longer than the 2047 bytes read (dbopen); a torn append moved to
 *        TABLE.torn-N (the append or mapping that met it); an id past
 *        99989998 (dbnextid); a message file remade at its size, and a new
 *        one announced unless quiet (map_waitfile);
 *      failures a call goes on past: each record dbadd2db fails to add or
 *        finds in conflict (it has no result; its traces, flags 1 and 2,
 *        go there too); a dbunjoin line of dbprocess (the script goes on;
 *        its dbselect lines and verbose notices go there too); an item
 *        dbselect_hdr can't compile; an area remap_waitfile can't unmap;
 *        an out-of-date index file that can't be removed (dbflush_indexes,
 *        reading indexes); a table's mapping or file that can't be let go
 *        when it is read afresh (taking a lock under nfs locking,
 *        dbunjoin); each failed attempt at the id server and each wait,
 *        which take a minute or more (dbnextid);
 *      failures returned and said at once too: a table file that is no
 *        whole number of records ("Table '%s' has invalid length"; with
 *        locking off, the advice to turn it on), since the table then
 *        reads as empty; dbquery_ of a code of no class, whose variable is
 *        left as it was; dbmatch_range without its index or jig; show_view
 *        of a pointer to no table; dbTABLE_IS_ADDABLE in a locking mode
 *        that can't arise.
 *  - These end the process (elog_die: the register, then the message, on
 *    standard error; exit status 1), each because no result could make
 *    going on safe:
 *      states that mean the library itself is broken ("*stack*Unexpected
 *        failure", "Bad data type in dbkeycmp"): a key element of a type
 *        no jig makes, an index jig not of whole 8-byte words, a view's
 *        rows past the room grown for them, a view slot outside its
 *        scratch record, the table path pattern not compiling, relation
 *        ids asked of no database;
 *      ids that could no longer be kept distinct: an id past 99999998
 *        (renumber with lgdb fixids) or an id server unreachable for 12
 *        attempts (dbnextid), locking "nfs" without an id server (dbopen;
 *        a descriptor or DBLOCKS can ask for it, the one caller's input
 *        that still ends the process);
 *      running out of memory (below).
 *    Apart from that one, nothing a caller passes and nothing a valid
 *    schema holds ends the process: it is refused with the call's failure
 *    result and a registered message, as each call says (dbset of an
 *    unknown code; dbex_compile of a type outside 0 to 7; a binary
 *    attribute's Null value, which fails what needs the null record; a
 *    dblookup search on a field wider than 1023; the Fortran dbex_eval_ of
 *    a tree of no value type and dbgetv_ of a binary field; dbshow_record
 *    of a view row whose pointer can't be read; dbopen_database and
 *    dbopen_table of "-" with no saved view on standard input).
 *  - Texts and lists returned to the caller are the caller's to free,
 *    unless the call says they belong to the database.  db_nullstr is
 *    shared, marks an absent text and is never freed.
 *  - Running out of memory ends the process with the library's
 *    "Out of memory" message; no call returns failure for that reason.
 *  - NULL output arguments are not accepted unless a call says so.
 *  - The registry of open databases is shared by all threads; a database
 *    must not be closed while another thread uses it, and one database's
 *    views are made and freed by one thread at a time.
 *  - Within that rule these are safe from several threads at once:
 *    dbresolve, dblookup, dbquery, dbgetv, dbget into the caller's buffer,
 *    dbis_null, dbread_columns, dbex_compile, dbex_eval of a tree that
 *    assigns nothing, and dbadd, dbaddnull and dbaddv (appends to one
 *    table take turns).
 *    A table is opened once however many threads use it first together.
 *    Not safe: reading a table while another thread of the process
 *    appends to it, and writing one record (dbput, dbputv, dbget into the
 *    scratch record included) from two threads at once.
 *  - Other processes' changes.  Reading takes no lock.  Appends by other
 *    processes are seen when this one next counts the table (dbquery
 *    dbRECORD_COUNT) or takes its lock (any append or change here).
 *    Compaction, deletion and sorting in place (dbcrunch, dbdelete,
 *    dbsort_in_place) write the table whole to a new file beside it and
 *    rename that over the table file, under the table lock: a process
 *    killed at any instant leaves the old table or the new one, and
 *    another process goes on reading the file it had, whole, until it
 *    next counts the table or takes its lock, when it reads the new one.
 *    This holds in every locking mode for readers.  Under local and nfs
 *    locking an append in another process waits for the change and lands
 *    in the new file.  Locking mode "none" orders no writers: an append
 *    made by a process that has not counted the table since the change
 *    goes to the old file and is lost, as two changes at once may be.  A
 *    long-lived reader (a server, an interactive session) should count a
 *    table before each look so as not to stay on an old file.  The last
 *    descriptor of a replaced file of 8 MiB or more is closed on a
 *    short-lived thread of the library's own (freeing its cached pages
 *    takes longer than the change), after its lock has been let go.
 *  - Changes over several tables (dbrenumber_ids, behind lgdb fixids, and
 *    dbunjoin) take the locks of all their tables, by table name with
 *    lastid last, and hold them to the end; they write every table's new
 *    file first, then record the change in one synced intent file beside
 *    the tables (docs/file-formats.md), then rename the new files over the
 *    tables.  Killed at any instant, such a change is finished (the intent
 *    whole) or undone (the intent torn) by the next writer: a process that
 *    takes the lock of one of its tables, opens the database "r+" (when
 *    nobody holds those locks then) or begins a change of its own there,
 *    in every locking mode.  Until then a reader reads every table as it
 *    was before the change, from the old files kept under a second name,
 *    never some tables before it and some after; dbunfinished_changes
 *    tells of it.  A change's tables lie beside one database name.  An
 *    intent this library can't read stops every writer of the tables
 *    beside it, with a message, until it is removed.
 *  - Writes in place (dbput, dbputv, dbmark) take no lock: one made in a
 *    process still on the old file while another process rewrites the
 *    table is lost with that file, and record numbers move under it
 *    anyway; make such writes under the same lock as the rewrite or not
 *    at the same time.
 */
#ifndef LG_DB_H
#define LG_DB_H

#include <stdint.h>

#include "lg/api.h"
#include "lg/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LG_VERSION_TEXT "0.1.0"

/* The version of the library a program runs against. */
LG_API const char *lg_version(void);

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
/* A relation has no null record while one of its attributes of a binary
 * type (Bfloat, Bdouble, Bshort, Bint) has a Null value, which has no form
 * in raw bytes: what needs the record (dbNULL pointers, dbaddnull, dbaddv,
 * dbmark, dbcrunch, ...) fails, registering "no null value specified for
 * type %d"; the table's records are read and added as usual. */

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

LG_API extern const Xlat Dbxlat[];
LG_API extern const int Dbxlatn;

/* The shared empty text that marks an absent optional text.  Never
 * write through it or free it. */
LG_API extern char *db_nullstr;

/* When nonzero, unloading the library writes "_fini executed\n" to
 * standard error. */
LG_API extern int db_noisy_fini;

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
LG_API Dbptr dbinvalid(void);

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
LG_API int dbresolve(Dbptr db, Database **database, Relation **relation,
                     Table **table, Field **field, char **location, long *length);

/* Sets db->field to dbALL.  For a record or table of a view: the address
 * of that view row (the first row for the table), an array of dbsize()
 * pointers.  Otherwise db itself, a one-element array. */
LG_API Dbptr *dbref(Dbptr *db);

/* The number of pointers in a row of db's table: the number of
 * constituents of a view, 1 for anything else (also when db does not
 * name a table). */
LG_API int dbsize(Dbptr db);

/* Frees what db names with field and record taken as dbALL: at table
 * level the table and its relation (in practice a view; its id is reused
 * by the next view), at database level the whole database (as dbclose).
 * 0 on success; dbINVALID when db does not resolve, or when closing,
 * syncing or unmapping a table file failed (the release completes
 * anyway).  Any other level: 0 and nothing is done. */
LG_API int dbfree(Dbptr db);

/* Closes db's database for all who opened it: dbfree of
 * {db.database, dbALL, dbALL, dbALL}.  dbINVALID when the id is not open. */
LG_API int dbclose(Dbptr db);
LG_API int LGdbclose(Dbptr db);

/* ------------------------------------------------------------------ */
/* Opening.                                                            */
/* ------------------------------------------------------------------ */

/* Opens the database named by path with opentype "r" or "r+", reading
 * its descriptor and compiling its schema.  A name (or another name with
 * the same absolute path) already open gives the same database whatever
 * the mode.  0 with *db = {id, dbALL, dbALL, dbALL}; dbINVALID with
 * db->database dbINVALID on failure (registry unchanged).  Ends the
 * process when the locking mode is "nfs" and no id server is given. */
LG_API int dbopen(char *path, char *opentype, Dbptr *db);
LG_API int LGdbopen(char *path, char *opentype, Dbptr *db);

/* Opens a database name, a "database.table" name (a "." in the base name
 * only), or "-" (a saved view on standard input, dbread_view; one that
 * can't be read fails the open with "Error reading view from stdin\n",
 * flag 1, and no view kept).  The record count of the table or view, or 0
 * when only a database was named; dbINVALID on failure.  *dbp gets the pointer (database, or table
 * level). */
LG_API long dbopen_database(char *name, char *permissions, Dbptr *dbp);

/* As dbopen_database, but a name without "." names a table of the
 * database already in *dbp, and the result is always the record count. */
LG_API long dbopen_table(char *name, char *permissions, Dbptr *dbp);

/* Reads the descriptor file at path into database: 1 for the
 * parameter-file form (first byte "#"), 0 for the plain form, dbINVALID
 * when the file cannot be opened, is empty, does not parse or holds no
 * line.  Ends the process like dbopen for "nfs" without an id server. */
LG_API int dbread_descriptor(Database *database, char *path);

/* The default schema name: $SCHEMA_DEFAULT when set (even empty), else
 * the library's default.  Belongs to the library. */
LG_API char *default_schema(void);

/* The locking mode from $DBLOCKS into database->locks: unset or "none"
 * 0, "nfs" -2, anything else (empty included) -1. */
LG_API void dbset_locks_from_env(Database *database);

/* $DBIDSERVER, when set, into database->idserver.  When it is unset and
 * the locking mode is "nfs" the process ends. */
LG_API void dbset_idserver_from_env(Database *database);

/* Closes every open database; runs when the library is unloaded. */
LG_API void _db_fini(void);

/* ------------------------------------------------------------------ */
/* Lookup and queries.                                                 */
/* ------------------------------------------------------------------ */

/* Names to numbers: starts from db and replaces each member for which a
 * name is given (NULL or "" keeps it).
 *  - database_name: the name given to dbopen, or the absolute path, of an
 *    open database; table and field become dbALL.
 *  - table_name: a relation of the schema (field becomes dbALL); a name
 *    that is none is looked for as a saved view along the table path
 *    (dbsave_view), which must be a view of this database.
 *    A table is always needed: without a name db's table must be valid.
 *  - field_name: "dbALL", an attribute name, or "table.attribute"; in a
 *    view the first constituent having the attribute wins and a
 *    constituent's name gives its table field.  Without a name db's field
 *    must be dbALL or a value field.
 *  - record_name: "dbNULL", "dbALL", "dbINVALID", "dbSCRATCH", or a value:
 *    the first record whose field text equals it, blanks at both ends of
 *    both ignored (a linear scan).  A field wider than 1023 characters is
 *    not searched: the record is dbINVALID and "*stack*Unexpected failure:
 *    field size <= 1023 ..." is registered.
 * Registers nothing else (but the reasons a saved view file found for a
 * table name is refused): the members that could not be found are dbINVALID
 * and callers test the one they asked for.  An unknown database gives
 * dbinvalid(); an unknown table keeps database and record, with table and
 * field dbINVALID; an unknown field keeps the others (a record value is
 * then not searched for and is dbINVALID); an unknown record value keeps
 * the other three. */
LG_API Dbptr dblookup(Dbptr db, char *database_name, char *table_name, char *field_name, char *record_name);

/* Answers the question `code` (a query code above) about what db names,
 * through value, which points at a variable of the answer's type: a
 * text (char *), long, list (Tbl *), Arr *, or address (char *).  Texts
 * and lists answered belong to the library; a text the schema leaves
 * out (dbNULL of an attribute without a null value, dbUNIQUE_ID_NAME of a
 * table that defines no id) is answered as 0.  The answer is first set to
 * "**bad dbquery**" for the text codes (dbNULL; dbDESCRIPTION,
 * dbSCHEMA_DESCRIPTION, dbDATABASE_DESCRIPTION, dbTABLE_DESCRIPTION,
 * dbFIELD_DESCRIPTION, dbDETAIL, dbSCHEMA_DETAIL, dbDATABASE_DETAIL,
 * dbTABLE_DETAIL, dbFIELD_DETAIL, dbNAME, dbSCHEMA_NAME, dbDATABASE_NAME,
 * dbTABLE_NAME, dbFIELD_NAME; dbFORMAT, dbFIELD_UNITS; dbTABLE_FILENAME,
 * dbDBPATH, dbTABLE_DIRNAME; dbUNIQUE_ID_NAME, dbFIELD_RANGE,
 * dbFIELD_FORMAT, dbFIELD_BASE_TABLE, dbTIMEDATE_NAME,
 * dbDATABASE_FILENAME; dbLASTIDS, dbIDSERVER, dbLOCKS, dbSCHEMA_LIST;
 * dbDATABASE_FILES, dbFIELD_SEPARATOR, dbRECORD_SEPARATOR) and to 0 for
 * all others, and keeps that preset on failure.
 * Database codes ignore db's table, field and record, table codes its
 * field and record, field codes its record; dbSIZE takes a record number
 * as record 0.  0 on success; the size, count, type and presence codes
 * (dbRECORD_SIZE, dbVIEW_TABLE_COUNT, dbFIELD_TYPE, dbTYPE of a field,
 * dbFIELD_SIZE, dbTABLE_SIZE, dbSIZE, dbTABLE_PRESENT, dbRECORD_COUNT,
 * dbFIELD_COUNT, dbTABLE_COUNT, dbCOUNT of a field or table) return the
 * answer itself.  dbINVALID when db does not resolve (resolution's
 * message), reaches a level the code does not answer (no message), or
 * for an unknown code ("dbquery doesn't recognize code %d\n"; dbALL and
 * dbSCRATCH as codes: "dbquery doesn't support code %d\n").
 * dbRECORD_COUNT remaps the table first, so records appended by other
 * processes are counted.  dbDATABASE_FILES and dbOTHER_KEY are computed
 * on first use and kept; their first calls on one database must not
 * overlap between threads.  value may be NULL when only the result is
 * wanted. */
LG_API int dbquery(Dbptr db, int code, void *value);

/* The number of open databases. */
LG_API int database_count(void);

/* The fields that identify a record of a table that defines an id but
 * has no alternate key: its fields other than the id and the schema's
 * load-date attribute.  A new list (the caller frees the list, not the
 * texts, which belong to the schema); empty for any other table or a
 * pointer that does not name a table. */
LG_API Tbl *dbother(Dbptr db);

/* The base record behind the row db names.  For a base table: db itself
 * when table is NULL, empty or the table's name.  For a view row: the
 * stored pointer {database, table, dbALL, record} of constituent `table`,
 * else of the constituent holding db's field, else of the only
 * constituent of a one-table view.  dbinvalid() for anything else (an
 * unknown constituent registers dbgetv's message), and always for a
 * grouped view (one with a "bundle" field). */
LG_API Dbptr dbbase(Dbptr db, char *table);

/* The names of the relations that use attribute fieldname in db's
 * database.  The list belongs to the library; an unknown database or
 * attribute gives a shared empty list. */
LG_API Tbl *dbtables(Dbptr db, char *fieldname);

/* ------------------------------------------------------------------ */
/* Schemas.                                                            */
/* ------------------------------------------------------------------ */

/* Compiles the schema text s into the schema of db's database (any
 * pointer into an open database will do).  0 on success; nonzero after
 * registering every error, with the statements before an error kept in
 * the schema; dbINVALID when db names no open database.  New relations
 * take the lowest free table ids.  Warnings that change no result are
 * reported at once: an attribute defined again with another description
 * or detail (the texts are joined), a plain key after a range key. */
LG_API int dbcompile(Dbptr db, char *s);

/* ------------------------------------------------------------------ */
/* Table files.                                                        */
/* ------------------------------------------------------------------ */

/* Every path where the file of table of the database named database
 * (its path as opened) is looked for, in search order: database + "."
 * + table, then one per element of the ":"-separated dbpath (an element
 * ending in "/{name}" looks for name + "." + table in the part before;
 * any other for the database's base name + "." + table; a relative
 * element lies in the database's directory).  A candidate equal to the
 * one before it is left out.  A new list of new texts. */
LG_API Tbl *dbtblpaths(char *database, char *table, char *dbpath);

/* The first of dbtblpaths' candidates that exists, into path (LG_PATH_MAX
 * bytes), written relative to the working directory when that is
 * shorter.  0 when one exists; nonzero, with path empty, when none
 * does. */
LG_API int dbtablepath(char *database, char *table, char *dbpath, char *path);

/* A new map from table name to file path (new texts) for every table of
 * db's schema whose file exists along the database's table path.  NULL
 * when db names no open database. */
LG_API Arr *dbtablefiles(Dbptr db);

/* ------------------------------------------------------------------ */
/* External files named by records.                                    */
/* ------------------------------------------------------------------ */

/* The path of the file that record db names by its "dir" and "dfile"
 * fields ("TABLE.dir" and "TABLE.dfile" when tablename is given and not
 * empty, for a view).  A directory "-" stands for "."; an absolute one is
 * used as it is; any other is taken from the directory of the file of the
 * base table that holds the directory field (from the working directory
 * when that table has no file).  filename (LG_PATH_MAX bytes) gets the
 * path and the result tells what is there:
 *   1  the file is readable;
 *   2  only a compressed form is: filename ends in ".Z" or ".gz";
 *   0  no such file, but its directory is writable (filename is where it
 *      would be made);
 *  -1  the record holds neither a directory nor a file name (filename
 *      empty), or the file is missing and its directory not writable, or
 *      its path is longer than LG_PATH_MAX - 1 (filename empty; "the
 *      external file '...' has a path of N characters, more than the 4095
 *      a path may have" is registered: cut, it would name another file).
 * Registers nothing else itself; failed field reads are registered by
 * dbgetv. */
LG_API int dbextfile(Dbptr db, char *tablename, char *filename);

/* dbextfile with the plain field names "dir" and "dfile". */
LG_API int dbfilename(Dbptr db, char *filename);

/* ------------------------------------------------------------------ */
/* Record layout and value conversion.                                 */
/* ------------------------------------------------------------------ */

/* Writes a binary value into the field of `length` bytes at location as
 * text, formatted with the printf format fmt (absent or empty: "%ld" for
 * dbINTEGER and dbYEARDAY, "%e" for dbREAL and dbTIME), cut to the width
 * or blank-padded on the right, never terminated.  value->i is read for
 * integers and year-days, value->d for reals and times, value->t for
 * strings (placed as given, fmt unused), value->db for dbDBPTR (32 raw
 * bytes).  0 when the value fit; 1 when written but cut: for a number,
 * unless only trailing zeros of a fraction were cut; for a string, unless
 * only blanks were.  dbINVALID, the field unchanged, for a type without a
 * text form ("bad type %d\n") or a format that does not format exactly
 * one value of the type. */
LG_API int dbc2d(Dbvalue *value, char *location, int length, char *fmt, int type);

/* Reads the field of `length` bytes at location into value by type:
 * value->i (atol of the field) for dbINTEGER and dbYEARDAY; value->d for
 * dbREAL (dbINVALID when the field holds no number or anything but
 * blanks after it) and dbTIME (never fails: "-" or blanks read as 0.0,
 * another text that is not a number is read as a date and time); for
 * dbSTRING the text without trailing blanks, terminated, into value->s,
 * of which at most length + 1 bytes are written, so any buffer that big
 * may be passed; value->db for dbDBPTR.  0, or dbINVALID ("invalid type
 * code %d") for any other type. */
LG_API int dbd2c(char *location, int length, Dbvalue *value, int type);

/* 1 when the record or field db names holds exactly the text of the null
 * record there (the whole record, or that field); 0 otherwise, also for
 * a negative database, table or record member (dbNULL included) and for
 * a pointer that does not resolve to a record or field. */
LG_API int dbis_null(Dbptr db);

/* ------------------------------------------------------------------ */
/* Reading fields.                                                     */
/* ------------------------------------------------------------------ */

/*
 * Reads and writes of mapped records are guarded against a table file that
 * another process shortened: touching a record that is no longer in the
 * file makes the call fail with dbINVALID and "table %s in database %s has
 * shrunk unexpectedly: ..." instead of ending the process.  The guard is a
 * SIGBUS handler installed by the first guarded call of the process (later
 * calls make no system call for it); each thread has its own recovery
 * point, and a bus error outside a guarded access goes to the disposition
 * the process had before, as if the library were not there.  A program
 * that installs its own SIGBUS handler afterwards takes the guard away.
 */

/* Copies what db names into s: a field as exactly its width of text,
 * terminated (trailing blanks kept), or, for a dbDBPTR field or a
 * constituent reference of a view, as its 32 raw bytes, not terminated;
 * a record's bytes, terminated; a table's bytes, terminated.  s must hold
 * the resolved length plus one byte.  With s NULL a field is copied to
 * its own place in the table's scratch record and a record over the whole
 * scratch record (made when missing); a table is refused.  0; dbINVALID,
 * with s emptied, when db does not resolve, resolves to nothing with data
 * ("*stack*db pointer (...) doesn't resolve to data"), or the record has
 * left the file. */
LG_API int dbget(Dbptr db, char *s);

/*
 * TYPED VALUES: THE VARIADIC CALLS CANNOT CHECK THEM.
 *
 * dbgetv, dbputv and dbaddv take their values after each field name
 * through "...", so the compiler converts nothing and warns of nothing: a
 * value of the wrong C type is read as garbage or crashes the program.
 * Each field type needs exactly this C type:
 *
 *    field type            dbputv, dbaddv value     dbgetv variable
 *    Integer, YearDay      long                     long *
 *    Real, Time            double                   double *
 *    String                char * (a text)          char * (field size + 1)
 *    Dbptr                 Dbptr                    Dbptr *
 *
 * So 2024001L, not 2024001, and 1.0, not 1; never an int, a float or a
 * short.  The macros below make a value the right type, and refuse a
 * variable of the wrong type at compile time (C11 _Generic in C, overloads
 * in C++), without changing the calls:
 *
 *    dbaddv(db, 0, "orid", dbLONG(orid), "lat", dbDOUBLE(lat), NULL);
 *    dbgetv(db, 0, "orid", dbLONG_PTR(&orid), "lat", dbDOUBLE_PTR(&lat), NULL);
 *
 * dbLONG and dbDOUBLE convert any number; dbLONG_PTR and dbDOUBLE_PTR
 * accept only a long * and a double * and are the pointer unchanged.
 */
#define dbLONG(x) ((long)(x))
#define dbDOUBLE(x) ((double)(x))
#if defined(__cplusplus)
}  /* extern "C" */
inline long *dbLONG_PTR(long *p) { return p; }
inline double *dbDOUBLE_PTR(double *p) { return p; }
extern "C" {
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define dbLONG_PTR(p) _Generic((p), long *: (p))
#define dbDOUBLE_PTR(p) _Generic((p), double *: (p))
#else
/* Before C11 nothing can check the type: the pointer passes unchanged. */
#define dbLONG_PTR(p) (p)
#define dbDOUBLE_PTR(p) (p)
#endif

/* Reads fields of record db into variables: after tablename (NULL keeps
 * db's table) come pairs of a field name and the address of a variable,
 * ended by a NULL name.  Variables by field type: long for dbINTEGER and
 * dbYEARDAY, double for dbREAL and dbTIME, a char buffer of the field
 * size plus one for dbSTRING (the text without trailing blanks), Dbptr
 * for dbDBPTR and constituent references.  0 when every field was read.
 * dbINVALID, silently, when db does not name one record; dbINVALID with a
 * message for a NULL variable, an unknown field or one that does not
 * resolve (the call stops there, later variables untouched), for a field
 * whose text does not convert ("failed to read field %s at record #%ld in
 * table %s"; the other fields are still read), and for a record that has
 * left the file (variables read before keep their values). */
LG_API int dbgetv(Dbptr db, char *tablename, ...) LG_SENTINEL;

/* One column of dbread_columns: a field named as dbgetv names it (in a
 * view "TABLE.FIELD" for one constituent's), the C type of the caller's
 * array, and the arrays, which the caller owns and the call fills. */
typedef struct Dbcolumn {
    const char *field;
    int type;              /* dbINTEGER: long values, for Integer and
                            * YearDay fields; dbREAL: double values, for
                            * Real and Time; dbSTRING: texts of size bytes
                            * each, for String and the other text types
                            * (Boolean, Link, Waveform, Response) */
    long size;             /* dbSTRING: bytes per value, at least the field
                            * size plus one; otherwise ignored */
    void *values;          /* room for count values (NULL when count is 0) */
    unsigned char *nulls;  /* count flags, or NULL when not wanted */
} Dbcolumn;

/* Reads fields of the records [first, first + count) of db's table or
 * view (its field and record ignored) into the columns' arrays: value i
 * of a column is record first + i's, bit for bit what dbgetv gives for
 * it (a text as dbgetv gives a String: without its trailing blanks,
 * terminated, at values + i * size), and null flag i is 1 when the
 * field's text, blanks at both ends left out, is the null record's (for
 * a relation without a null record, when it is blank), else 0.  A view's
 * field is read from the record its row points to; the null row of an
 * outer join gives the null record's values, flagged.  Records are read
 * in place from the mapping as the process last counted the table
 * (dbquery with dbRECORD_COUNT counts it again; this call remaps
 * nothing), so that calls on one database may run in several threads at
 * once, beside dbgetv.  The rows are divided among worker threads as
 * dbsubset divides records (DBNOTHREADS: one at a time), a worker whose
 * thread can't be started registering that and running on the calling
 * thread (a wait that fails fails the call, once that worker is done);
 * a range too short to be worth a thread is read on the calling thread.
 * 0 when every value was read.  dbINVALID with a message, and
 * the arrays' contents unspecified, when db names no table or view, the
 * range is not within its records, a column names no field (NULL, an
 * unknown name, a constituent's reference), a field of a type without
 * text (dbDBPTR, the binary types), a type that is not the field's, a
 * size too small or no values array; and when a record can't be read,
 * which fails the whole call, the first such record reported as a loop
 * of dbgetv over the records would meet it, named in the message: a
 * Real whose text is no number ("failed to read field %s at record #%ld
 * in table %s"), a view row leading to a record not in its table, a
 * damaged record (not ending in its separator: also the base records a
 * view's rows lead to, which dbgetv does not check), a record that has
 * left the file ("... has shrunk unexpectedly ...").  A bundle (a dbDBPTR
 * field) is not read here: dbgetv and dbget_range read one. */
LG_API int dbread_columns(Dbptr db, long first, long count, long ncolumns, Dbcolumn *columns);

/* ------------------------------------------------------------------ */
/* Writing fields and adding records.                                  */
/* ------------------------------------------------------------------ */

/* A record may be written when its table is writeable (a file opened
 * read-write, a transient table) or when it is the scratch record.
 * Writes change the mapped file in place and take no lock. */

/* Writes s into what db names: a field gets s as text, cut or
 * blank-padded to its width (the binary types dbBFLOAT to dbBINT get the
 * field width of raw bytes); a record or table gets its resolved length
 * of bytes from s as they are.  With s NULL a field or record is copied
 * from the scratch record (dbDBPTR fields raw).  0; dbINVALID when db
 * does not resolve to data, the table is read-only ("Table %s is opened
 * read-only\n"), or the record has left the file. */
LG_API int dbput(Dbptr db, char *s);

/* Writes one binary value (a Dbvalue: .i, .d, .t or .db by the field's
 * type) into field db, formatted by its attribute.  A value cut to the
 * width is written cut and not reported.  0; dbINVALID when db is no
 * field ("Can't resolve db pointer in dbputx: ..."), the table is
 * read-only, or the conversion is refused. */
LG_API int dbputx(Dbptr db, void *value);

/* Writes values into the fields of record db: after tablename (NULL or ""
 * keeps db's table) come pairs of a field name and a value passed by the
 * field's type (long for dbINTEGER and dbYEARDAY, double for dbREAL and
 * dbTIME, char * for dbSTRING, a Dbptr by value for dbDBPTR and
 * constituent references), ended by a NULL name.  Each base table the
 * record reaches has its load-date field (the schema's Timedate) set to
 * the time of the call, unless a later pair sets it, and its file's
 * modification time set to now.  A value too wide for its field is stored
 * cut and reported at once on standard error ("'%s' overflows field '%s'
 * in record #%ld of %s"); the call still succeeds.  0; dbINVALID with a
 * message for a pointer that names no record, a read-only table, an
 * unknown field, a field type that takes no value, or a record that has
 * left the file; the fields written before a failure stay written. */
LG_API int dbputv(Dbptr db, char *tablename, ...) LG_SENTINEL;

/* Appends a record to table db (its field and record are ignored): record
 * gives the relation's record size of bytes; NULL adds the scratch
 * record.  A file table is appended to under the table lock of the
 * database's locking mode, in one write, synced to disk when locking is
 * on, and remapped before the lock is released; a missing file of a
 * database opened "r+" is created (mode 0664).  The new record's number
 * (records appended by other processes meanwhile are counted); dbINVALID
 * with a message when db names no table, the table is read-only or its
 * file absent from a read-only database, or the write fails (the file is
 * truncated back to its former length and the table unlocked). */
LG_API long dbadd(Dbptr db, char *record);

/* Appends a copy of the null record to table db (through its scratch
 * record): the new record's number, or dbINVALID as dbadd. */
LG_API long dbaddnull(Dbptr db);

/* Appends a new record to a base table: the scratch record is set to the
 * null record, the pairs after tablename are written into it as for
 * dbputv (the load-date stamped, no file time touched; overflows reported
 * as "'%s' overflows field '%s' in new record of %s"), and it is added.
 * The new record's number; dbINVALID with a message for a view ("dbaddv
 * may only be used with base tables, not views.\n"), a read-only table,
 * an unknown field or one whose type takes no value, and the failures of
 * dbadd; the record is then added by dbaddchk, with its results. */
LG_API long dbaddv(Dbptr db, char *tablename, ...) LG_SENTINEL;

/* dbset code: whether dbmatches first brings an index up to date with
 * the records appended since it was built (value non-NULL: on). */
#define dbDBMATCHES_UPDATE_INDEX (-369)

/* Sets a property by code:
 *  - dbSCHEMA_DEFAULT: the process-wide default schema name becomes a
 *    copy of the text value;
 *  - dbDBMATCHES_UPDATE_INDEX: on when value is not NULL, off when it is;
 *  - dbEXPR_NO_EXTERNAL: see above;
 *  - dbDEADLINE: see below;
 *  - dbTABLE_DESCRIPTION, dbTABLE_DETAIL: for table db of a relation added
 *    at run time, its description or detail becomes a copy of the text
 *    value; dbINVALID for a relation of the schema file; 0 and nothing
 *    changed when db names no table.
 * 0 on success.  Any other code changes nothing and gives dbINVALID
 * ("invalid code %d inside dbset"). */
LG_API int dbset(Dbptr db, int code, void *value);

/* ------------------------------------------------------------------ */
/* Bundles.                                                            */
/* ------------------------------------------------------------------ */

/* The half-open range [*s, *e) of record numbers that db designates, as a
 * bundle of a grouped table holds it: record dbSCRATCH or dbNULL gives
 * that one record (*e = *s + 1); record dbALL or a negative field member
 * gives the whole table, 0 to its record count (0 when the count can't be
 * had); otherwise the record member to the field member. */
LG_API void dbget_range(Dbptr db, long *s, long *e);

/* ------------------------------------------------------------------ */
/* Expressions: compiled trees, the function table, printing.         */
/* ------------------------------------------------------------------ */

/*
 * dbex_compile turns the text of an expression into a tree of Expression
 * nodes checked and typed against a database's schema; the tree is then
 * evaluated once per record.  A tree owns all its nodes, texts and
 * compiled regular expressions and is released with dbex_free.  Trees
 * are read-only once compiled, so one tree may be evaluated from many
 * threads at once.
 *
 * Every node has a result type: 0 (no type: the node cannot be
 * evaluated), the field types dbBOOLEAN to dbSTRING (1 to 6), or
 * exREGEXP (7).  Booleans, integers and year-days travel in value.i,
 * reals and times in value.d, texts in value.s, compiled regular
 * expressions in value.regexp.
 */

#define exREGEXP 7  /* result type of a compiled regular expression */

/* The payload of a node, and of one evaluated value. */
typedef union Exvalue {
    double d;
    long i;
    char *s;
    void *p;
    regex_t *regexp;
    /* Not used by any compiled node. */
    long (*fi)(void);
    double (*fd)(void);
    char *(*fs)(void);
} Exvalue;

/* Node kinds (Expression.kind).  The numbers are fixed: printed traces
 * show them and programs may rely on them. */
#define exIMMEDIATE 101    /* constant in value, by type                     */
#define exOPERATOR 102     /* operator code (below) in value.i               */
#define exFIELD 103        /* field name as written in value.s (owned)       */
#define exFUNCTION1 104    /* LGFunctions row in value.i; arguments in expr_tbl */
#define exCONVERSION 105   /* left converted to type; value.i: left's type   */
#define exFUNCTION2 106
#define exFUNCTION3 107
#define exFUNCTION4 108
#define exNULL 109         /* null value of the compared field, whose name
                            * value.s shares (not owned)                     */
#define exPATSUB 110       /* left text, right pattern (exREGEXP), x3 replacement */
#define exFUNCTION0 111
#define exDBFUNCTION0 112  /* implementation also receives the record's Dbptr */
#define exDBFUNCTION1 113
#define exEXEC 117         /* program and arguments (texts) in expr_tbl      */
#define exPIPE 118         /* accepted and typed; evaluates to no value      */
#define exAGGREGATE 119    /* one argument in expr_tbl, evaluated per record by
                            * the implementation                             */
#define exGENERIC 120      /* function-table rows only, never in a tree      */

/* Operator codes (value.i of exOPERATOR nodes), with their spelling. */
#define exOR 0             /* ||   */
#define exAND 1            /* &&   */
#define exLT 2             /* <    */
#define exLE 3             /* <=   */
#define exEQ 4             /* ==   */
#define exGE 5             /* >=   */
#define exGT 6             /* >    */
#define exNE 7             /* !=   */
#define exPLUS 8           /* +    */
#define exMINUS 9          /* -    */
#define exTIMES 10         /* *    */
#define exDIVIDE 11        /* /    */
#define exLIKE 12          /* =~   right is the exREGEXP constant */
#define exUNLIKE 13        /* !~   */
#define exPOWER 14         /* ^    */
#define exCONDITIONAL 15   /* ? :  left condition, right if true, x3 if false */
#define exASSIGN 16        /* :=   left the value, right the target field node */
#define exCONCATENATE 17   /* .    */
#define exNEGATIVE 18      /* unary -, left only */
#define exMODULO 19        /* %    */
#define exBITOR 20         /* |    */
#define exBITAND 21        /* &    */
#define exSHIFTRIGHT 22    /* >>   */
#define exSHIFTLEFT 23     /* <<   */

struct Exbinding;

/* One node of a compiled tree.  Unused children are 0. */
typedef struct Expression {
    struct Expression *left;   /* first operand; a conversion's source; a
                                * conditional's condition */
    struct Expression *right;  /* second operand; see the operator codes */
    struct Expression *x3;     /* third operand */
    struct Expression *x4;     /* never set by the compiler; freed when present */
    Tbl *expr_tbl;             /* arguments of a call, words of Exec or Pipe */
    int type;                  /* result type */
    int kind;                  /* node kind */
    Exvalue value;             /* payload, by kind */
    /* The evaluator's memory of which field the name of an exFIELD or
     * exNULL node is in each table it was read from (owned by the tree;
     * 0 until the first evaluation).  Not for programs. */
    struct Exbinding *binding;
} Expression;

/* Compiles the expression s against db (its database; for assignments
 * and aggregates also its table).  type 0 keeps the expression's own
 * type; 1 to 7 asks for the result converted to that type.  On success
 * *n is the tree (the caller's, to release with dbex_free) and the result
 * is the type before any conversion to the requested one; on failure *n
 * is 0 and the result dbINVALID, with the reasons registered (parser
 * messages begin "eval : " and show where the text went wrong).  The
 * text ends at its first newline outside a quoted text or regular
 * expression.  A "#" with a newline after it starts a comment that runs to
 * that newline; a "#" with none after it is a token of its own, which the
 * grammar has no use for ("lat > 0 # c" is a syntax error, "lat > 0 # c\n"
 * is lat > 0).  A NULL s counts as empty.
 * A type outside 0 to 7 fails the compile (ex_to_type's message).
 * Compiles from all threads are
 * serialised, before any database lock is taken. */
LG_API int dbex_compile(Dbptr db, char *s, Expression **n, int type);

/* Releases a tree and everything it owns; 0.  A NULL tree is accepted. */
LG_API int dbex_free(Expression *tree);

/* Evaluates tree ex on record db.  vresult receives, by the root's type:
 * a long for dbBOOLEAN, dbINTEGER and dbYEARDAY, a double for dbREAL and
 * dbTIME, a new text (char *, the caller's to free) for dbSTRING.  1 when
 * the value is true (non-zero, a double other than 0.0 -- a NaN is true --,
 * a non-empty text), 0 when false.  dbINVALID when the evaluation failed,
 * with the failure value stored (-2147483648; +infinity for reals and
 * times; NULL for texts) and the reasons registered, or when the root has
 * no value type (nothing stored).  With setflag non-zero, assignments
 * write their fields with dbputv.  Many threads may evaluate one tree. */
LG_API int dbex_eval(Dbptr db, Expression *ex, int setflag, void *vresult);

/* The same evaluation, under the name the aggregate functions call: its
 * failure count is its own and leaves an enclosing evaluation's alone. */
LG_API int _dbex_eval(Dbptr db, Expression *ex, int setflag, void *vresult);

/* Compiles s against db asking for type, evaluates it on db into value
 * (as dbex_eval; assignments write nothing) and frees the tree.  The compiled tree's type;
 * dbINVALID when the compile failed, or when the evaluation failed
 * ("Couldn't evaluate '%s'\n" is registered). */
LG_API int dbex_evalstr(Dbptr db, char *s, int type, void *value);

/* Sets the process-wide evaluation trace flag (the tree and every node's
 * values printed on standard output); returns the previous value. */
LG_API int dbex_debug(int flag);

/* 0 when s holds only letters, digits, "_" and "." (a plain or qualified
 * field name, or nothing), 1 otherwise. */
LG_API int dbis_expression(char *s);

/* The type code of the attribute that fieldname (or "table.field", whose
 * table must be a relation of the schema) names in db's database, or
 * dbINVALID.  Looks at the schema's attributes, not at db's table. */
LG_API int dbfield_type(Dbptr db, char *fieldname);

/* node itself when it already has type (or shares its representation),
 * else a new exCONVERSION node of that type over it (of type 0 when no
 * conversion exists).  A type outside 0 to 7 gives 0, with "Bad type %d
 * in ex_to_type \n" registered and node left to the caller. */
LG_API Expression *ex_to_type(Expression *node, int type);

/* A new zeroed node with type, kind and value.i = integer.  Ends the
 * process when memory runs out. */
LG_API Expression *exnew(int type, int kind, int integer);

/* The row of LGFunctions named exactly s, or -1. */
LG_API int eqfunct(char *s);

/* The last tree dbex_compile built (the caller's tree, before any
 * conversion to the requested type; 0 after a failure), and the pointer
 * it compiled against, which an assignment leaves naming the assigned
 * field.  Written only while a compile runs. */
LG_API extern Expression *Tree;
LG_API extern Dbptr Db_eval;

/* Failures counted by the evaluation running in this thread; each
 * thread, and each nested evaluation, keeps its own count. */
#if defined(__cplusplus)
LG_API extern thread_local int Db_ex_err;
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
LG_API extern _Thread_local int Db_ex_err;
#else
LG_API extern __thread int Db_ex_err;
#endif

/* One row of the built-in function table.  The implementation pointers
 * are stored in these generic forms; the evaluator calls each in the
 * shape its kind and types give. */
typedef struct Function {
    const char *name;     /* as written in expressions; names beginning
                           * with "%" are reached only by substitution */
    int type;             /* result type */
    int argtype;          /* every argument is converted to it; 0 for none */
    int kind;             /* node kind of a call */
    int lextype;          /* number of arguments a call must have */
    double (*dblf)(void); /* real and time results, aggregates */
    long (*intf)(void);   /* boolean, integer and year-day results */
    char *(*strf)(void);  /* text results: a new text */
} Function;

/* The function table, LGnfunctions rows in a fixed order.  A row of kind
 * exGENERIC is followed by its form over a group and then its form over
 * a whole table. */
LG_API extern const Function LGFunctions[];
LG_API extern const int LGnfunctions;

/* Printing on standard output, for debugging: the tree in postfix order
 * (operands before their operator), with each node's type when flag is
 * nonzero; one node's payload; a type in parentheses; a value of a
 * type. */
LG_API void exshow_expression(Expression *tree, int flag);
LG_API void exshow_value(Exvalue *value, int kind, int type);
LG_API void exshow_type(int type);
LG_API void exshow_immediate(Exvalue *value, int type);

/* ------------------------------------------------------------------ */
/* Bounds on input, and what expressions may reach.                    */
/* ------------------------------------------------------------------ */

/* The widest field a schema may declare, in bytes; a wider one is refused
 * by the schema compiler.  The field's schemas use 80 at most. */
#define dbMAX_FIELD_WIDTH 65536

/* The longest record a relation may have, in bytes (1 MiB); a relation
 * whose fields and separators make a longer one is refused by the schema
 * compiler and not added.  The widest record of the field's schemas is
 * 284 bytes (css3.0 wfdisc); each table opened holds a null and a scratch
 * record, and writing one stages further copies. */
#define dbMAX_RECORD_SIZE 1048576

/* The widest width or precision a field's Format may ask for: the field's
 * own width when that is more than 1023, else 1023.  A wider format is
 * refused by the schema compiler and the attribute is not added. */
#define dbMAX_FORMAT_WIDTH 1023

/* The most copies of a pattern's parts that the repetition counts of a
 * regular expression in an expression may call for: {m,n} counts as n
 * (m when n is open), counts nested inside one another multiply, and the
 * products of all the pattern's parts add up.  "(a{1,100}){1,10}" calls
 * for 1000; more is refused before the pattern is compiled. */
#define dbMAX_REGEX_REPETITION 1000

/* dbset code: with value non-NULL, expressions compiled from then on in
 * this process may neither run programs ([ ... ] and [| ... ]) nor read
 * files (@FILE): such an expression fails to compile, saying why.  NULL
 * allows both again (the default).  For programs that evaluate
 * expressions written by others.  Safe from several threads. */
#define dbEXPR_NO_EXTERNAL (-390)

/* dbset code: a deadline for the long operations the calling thread
 * starts.  value points to a double, seconds from now; NULL, or a value
 * that is not more than 0, clears it (the default: none).  It belongs to
 * the thread that set it: other threads' operations are not bounded by
 * it, and the workers an operation starts go by the deadline of the
 * thread that started it.  These operators check the clock between
 * chunks of 1,024 records and give up once the deadline has passed: each
 * returns dbinvalid(), leaves no view, and registers once "OP WHAT cut
 * off: its deadline (dbDEADLINE) passed":
 *  - dbsubset (and the subsets of dbprocess), in each worker: "dbsubset
 *    'EXPR' cut off: ...";
 *  - dbjoin and dbnojoin, while the second table's index is made and in
 *    each worker, per chunk of first-table records: "dbjoin T1 with T2
 *    cut off: ..." (dbnojoin for dbnojoin); no unmatched list is handed
 *    out;
 *  - dbsort, while the keys of its index are made: "dbsort T cut off:
 *    ..."; the comparison sort of the keys, once begun, runs to its end
 *    and is not bounded (nor is a sort whose index is already made);
 *  - dbtheta, per chunk of pairs tried: "dbtheta T1 with T2 cut off: ...";
 *  - dbgroup, per chunk of records read: "dbgroup T cut off: ...".
 * dbwrite_view, dblist2subset and the other operators do not check it:
 * each is one pass that copies record pointers.  An operation that passes
 * the deadline between its checks finishes what it began: the deadline is
 * a bound on how long past it work goes on (one chunk per worker), not an
 * interruption.  Set it before a request and clear it after: it stays
 * set, and has passed, for every later operation of the thread. */
#define dbDEADLINE (-391)

/* The count a long operation keeps of how far it has come, for a program
 * that shows progress while the call runs (dbset dbPROGRESS).  The
 * operation stores total (the records it will go through) and 0 in done as
 * it starts, then adds to done as it goes; another thread reads done and
 * total with atomic loads (C11 atomic_load on an _Atomic long view, or
 * __atomic_load_n(&p->done, __ATOMIC_RELAXED)), never with plain reads. */
typedef struct Dbprogress {
    long done;
    long total;
} Dbprogress;

/* dbset code: value points to a Dbprogress that the long operations the
 * calling thread starts from then on keep up to date; NULL stops it (the
 * default: none).  It belongs to the thread that set it, as dbDEADLINE
 * does, and must outlive every operation started while it is set.  The
 * operations that keep it: dbcopy (the records copied) and dbunjoin (the
 * records written, of every table), each counting from 0 again as it
 * starts and adding at least every 1,024 records. */
#define dbPROGRESS (-392)

/* Whether table db's file can be read: 0 when it can, and also when the
 * table has no file (absent: an empty table); dbINVALID, with the reason
 * registered, when a file is there but can't be read: no permission, a
 * loop of symbolic links, a directory, a length that is not a whole
 * number of records.  dbRECORD_COUNT answers 0 for both absent and
 * unreadable tables; this tells them apart. */
LG_API int dbtable_check(Dbptr db);

/* ------------------------------------------------------------------ */
/* Keys, indexes and searching.                                        */
/* ------------------------------------------------------------------ */

/*
 * A key pattern is a list of texts, each a field name, an expression, or
 * a range "A::B" of two such items (a time span "time::endtime", a
 * validity "ondate::offdate").  Compiled against a table it gives a
 * Dbjig, which turns any record of that table into a binary key of
 * jig->size bytes:
 *
 *   offset 0      the record number (64-bit integer);
 *   then          one value per component, in pattern order, every number
 *                 at an 8-byte boundary: integers (and booleans, as 0 or
 *                 1) as 64-bit integers; reals and times as doubles; a
 *                 year-day as the epoch time of the start of its day; a
 *                 field named exactly "offdate" as the last second of its
 *                 day (-1, no end, as +infinity); a string field as its
 *                 text without trailing blanks, terminated and zero-padded
 *                 to the field width + 1; a string expression in the
 *                 table's record size.
 *   a range       24 bytes: start, end, and an envelope slot which in a
 *                 sorted index holds the running maximum of the ends, so
 *                 that the entries whose [start, envelope] holds a point
 *                 form one stretch found by bisection.
 *
 * Booleans (expressions such as "sta == 'AAK'") are keyed as the integers
 * 0 and 1: element type 2, and a range of two booleans is an integer
 * range.
 *
 * Jigs and built indexes are read-only while they are searched: any
 * number of threads may call dbmake_key, the comparators, dbsearch and
 * dbmatch_range or dbmatches (each with its own hook, and with
 * dbDBMATCHES_UPDATE_INDEX off) on one index at once.  Building, reading,
 * updating, flushing and renumbering an index change it and the table's
 * list of indexes, and must not overlap with anything else on that table.
 */

/* How to compute one value of a key. */
typedef struct Dbkey_component {
    long id;          /* field id in the table, -1 for an expression       */
    long type;        /* field or result type; -357 for a field "offdate"  */
    long disp;        /* byte offset in the key                            */
    long size;        /* bytes it occupies                                 */
    Expression *expr; /* compiled expression, 0 for a field               */
    long range_end;   /* 1 for the end of a range                          */
} Dbkey_component;

/* How to compare one pattern text. */
typedef struct Dbkey_element {
    long type;        /* 2 integer, 3 real, 6 string, -998 integer range,
                       * -999 real range                                   */
    long disp;        /* byte offset in the key (a range's start)          */
    long size;        /* bytes compared for a string                       */
} Dbkey_element;

/* A key pattern compiled for one table. */
typedef struct Dbjig {
    Dbptr db;           /* the table                                       */
    Tbl *pattern;       /* copies of the pattern texts                     */
    Tbl *key_component; /* Dbkey_component *, one per field or expression  */
    Tbl *key_element;   /* Dbkey_element *, one per pattern text           */
    long size;          /* bytes of every key, a multiple of 8             */
    long range;         /* 1 when any text is a range                      */
} Dbjig;

/* A sorted array of keys, one per record of a table. */
typedef struct Dbindex {
    Dbjig *search_jig;  /* the searched keys' jig during a comparison; the
                         * library's searches pass it in a private copy and
                         * leave the shared index's member alone           */
    Dbjig *index_jig;   /* the jig the entries were made with (owned)      */
    Tbl *index;         /* record list of index_jig->size byte entries     */
    long nold;          /* records 0..nold-1 of the table are in the index */
    int unique;         /* 1 only when known that no two keys are equal    */
    int monotonic;      /* as read from an index file, else 0              */
    double last_update;
    char *name;         /* "#3#5", "#3:7", "#e" ...                        */
    char *path;         /* file it was read from, or 0                     */
    void *search_level; /* the library's own: a copy of the entries the
                         * first steps of a bisection read, made on the
                         * first search and dropped whenever the entries
                         * change; 0 in an index made by hand            */
} Dbindex;

/* Compiles pattern for table db into a new *jigp (set in every case; the
 * caller frees it with dbfree_jig).  0, or dbINVALID with the reasons
 * registered: "Can't find key field '%s' in table\n", "Can't compile key
 * field expression '%s'\n", "'%s' has bad type for index.\n", "invalid
 * range expression: '%s'", "Illegal range: '%s' and '%s' are not both
 * integer\n", "Illegal range: type of '%s' is not same as '%s'\n", "Can't
 * evaluate range expression: '%s' :: '%s'\n". */
LG_API int dbmake_jig(Dbptr db, Tbl *pattern, Dbjig **jigp);

/* Adds the component s (a field name or expression; type is the result
 * type asked of an expression, 0 for its own) to jig, reporting its offset
 * and size.  Its type, or dbINVALID with the reason registered; fields of
 * a type with no key form are refused ("unrecognized key_component type:
 * %ld"). */
LG_API long add_field(Dbptr db, Dbjig *jig, char *s, long type, long *disp, long *size, int rangeflag);

/* Builds the key of record db in key (jig->size bytes).  Never fails: a
 * field that does not read leaves the bytes the conversion left. */
LG_API void dbmake_key(Dbptr db, Dbjig *jig, char *key);

/* Comparisons.  The Dbindex supplies index_jig (and, for the two search
 * comparisons, search_jig, whose element i is compared with the index's
 * element i).  Sorting orders a range by its start; dbcmp_search lets a
 * point or range equal every entry whose [start, envelope] it meets and
 * stops there; dbcmp tests against [start, end] and goes on to the later
 * elements.  An unknown element type ends the process. */
LG_API int dbcmp_sort(char *key1, char *key2, void *dbindex);
LG_API int dbcmp_psort(void *dbindex, char *key1, char *key2);
LG_API int dbcmp_search(char *search_key, char *index_key, void *dbindex);
LG_API int dbcmp(char *search_key, char *index_key, void *dbindex);
/* Sets key's envelopes from previous's when their leading elements agree;
 * 1 when a range element was reached, else 0. */
LG_API int dbcmp_envelope(char *previous, char *key, void *dbindex);
/* Recomputes every envelope of a sorted index; 0. */
LG_API int dbfix_envelope(Dbindex *dbindex);

LG_API void dbfree_key_component(void *component);
LG_API void dbfree_jig(Dbjig *jig);
/* Releases an index with its jig, entries and texts (not its search_jig). */
LG_API void dbfree_index(Dbindex *dbindex);

/* The index of table db on pattern: one in memory whose pattern serves
 * (an index on (a, b, c) serves (a, b)), else one read from a saved file
 * "TABLEFILE#..." that is not older than the table file and serves (an
 * older one is removed), else one built now.  0 found in memory or built,
 * 1 read from a file, dbINVALID ("Must specify database table:
 * db=(%ld,%ld,%ld,%ld)" or the pattern's messages).  *index belongs to
 * the table (until dbflush_indexes or dbclose). */
LG_API int dbget_index(Dbptr db, Tbl *pattern, Dbindex **index);
/* A new index of every record of table db, or 0.  Its keys are made, and
 * sorted, by worker threads of its own when the table is large (at least
 * 4,096 records a worker for the keys, 16,384 for the sort; with
 * DBNOTHREADS set, or below those, in the calling thread alone), so that
 * dbget_index and every call that builds an index through it (dbsort,
 * dbjoin, dbmatches, dbaddchk, dbsort_in_place) may start threads too.  The
 * entries are the same, in the same order, ties included, however many
 * threads made them.  A worker whose thread can't be started runs in the
 * calling thread; one that can't be waited for fails the build ("Failed
 * to join thread #%ld in dbcreate_index"), which leaves no index. */
LG_API Dbindex *dbcreate_index(Dbptr db, Tbl *pattern, char *name);
/* Reads the index file filename of table db (whose record is table) and
 * keeps it in the table's list: the index, or 0 when the file is older
 * than the table (it is removed: "Can't remove out of date index file
 * %s\n" on standard error when that fails), unreadable, or does not hold
 * an index of this table (a damaged label, another table's name, entries
 * of another size, record numbers that are not those of the table's first
 * records, keys out of order), each with its message registered.  A file
 * index holds records 0 to nold - 1, nold being its entry count, so that
 * later updates offer only the records after them. */
LG_API Dbindex *dbread_index(Dbptr db, Table *table, char *filename);
/* Brings dbindex up to date with its table and writes it to the table's
 * file path followed by its name, labelled "#Index TABLE NAME UNIQUE
 * MONOTONIC" and one line per pattern text.  0, or -1 (savetbl). */
LG_API int dbsave_index(Dbptr db, Dbindex *dbindex);
/* Fills s with the name of pattern on table db; 1 when it holds an
 * expression, else 0.  s must hold 16 bytes per pattern text. */
LG_API int dbindex_name(Dbptr db, Tbl *pattern, char *s);
/* 0 when existing serves wanted (each wanted text equal to the existing
 * one at its place, or to its equiv_field), else 1. */
LG_API int cmp_patterns(Tbl *wanted, Tbl *existing);
/* The record number of entry j, or dbINVALID; its key components
 * (entry + 8), or 0. */
LG_API long dbrecord(Dbindex *dbindex, long j);
LG_API char *dbkey(Dbindex *dbindex, long j);
/* Frees every index of table db, removing the files they were read from
 * (a file that can't be removed is reported at once); 0, or dbINVALID
 * when db names no table. */
LG_API int dbflush_indexes(Dbptr db);
LG_API void dbflush_an_index(char *name, Dbindex *dbindex, Arr *arr);
/* After record dbp->record was deleted: drops its entries and renumbers
 * the records above it. */
LG_API void delindex(char *name, Dbindex *dbindex, Dbptr *dbp);

/* Offers record db to dbindex.  The index is first brought up to record
 * db.record - 1 (records another process appended), and a record already
 * in it is not offered again; 0. */
LG_API int dbadd2index(Dbptr db, Dbindex *dbindex);
/* dbadd2index(*db, dbindex), in the form dbadd applies to each index. */
LG_API void add2index(char *name, Dbindex *dbindex, Dbptr *db);
/* Offers every record appended since the index was last brought up to
 * date; 0, or -1 when the record count can't be read. */
LG_API int dbupdate_index(Dbindex *dbindex);

/* The partner of field in the join equivalences ("time::endtime" and
 * "ondate::offdate", "time" and "ondate"), or a text no field equals;
 * never 0, never to be freed. */
LG_API char *equiv_field(char *field);
/* Join keys between tables db1 and db2 from their schemas' keys: 0 with
 * two new parallel lists in *keys1p and *keys2p (the caller frees the
 * lists with freetbl(t, 0); the texts belong to the schema), 1 when none
 * (both set to 0), dbINVALID when a pointer names no table. */
LG_API int dbfind_join_keys(Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p);

/* The records of table dbt whose keys match record dbk's: their number,
 * with the record numbers in a new list in *tblp (the caller's); dbINVALID
 * with a new empty list on failure ("No keys join tables %s and %s\n",
 * "Can't get index\n", "Can't make jig.\n").  kpatternp and tpatternp give
 * the patterns of the key table and of dbt; when kpatternp is 0 or points
 * to 0 they are found as join keys, and handed to the caller (who frees
 * the lists) when the pointers are not 0.  *hookp (start it 0, release it
 * with free_hook before the target's indexes are flushed or its database
 * closed) keeps the jig and index: reused when the tables and patterns are
 * those it was made for, rebuilt otherwise.  Ranges match when they
 * overlap, a point when it lies in the range. */
LG_API long dbmatches(Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp, Hook **hookp, Tbl **tblp);
/* The same search as a range of index positions *ns..*ne (nothing found:
 * *ne < *ns, *ns the insertion place) without the exact test of ranges,
 * which is the caller's (dbcmp).  *hookp (start it 0) holds the state;
 * release it with dbfree_match_range.  *indexp gets the index when indexp
 * is not 0.  The search's result (1 found, 0 none), or dbINVALID (a
 * missing index or jig is reported at once). */
LG_API long dbmatch_range(Dbptr dbk, Dbptr dbt, Tbl **kpatternp, Tbl **tpatternp, void **hookp, void **indexp, long *ns,
                   long *ne);
/* Releases what dbmatch_range keeps in *hookp and sets it to 0. */
LG_API void dbfree_match_range(void **hookp);
/* Searches dbindex for the key of record db made with jig: as
 * dbmatch_range, with the caller's unique flag.  Keys of more than 2048
 * bytes are refused (dbINVALID). */
LG_API long dbsearch(Dbptr db, Dbjig *jig, Dbindex *dbindex, int unique, long *ns, long *ne);

/* The next record of table db after db.record (from the start when it is
 * negative) that string finds, backward when bit 0 of flags is set: a
 * text "/RE" or one that is no expression is an extended regular
 * expression matched against the record's text (a view's constituent
 * records end to end), an expression is evaluated on each record.  The
 * record number; -1 for a text that does not compile or an evaluation
 * error; -2 when none was found forward, -3 backward.  hook, when not 0,
 * keeps the compiled search for the next call with the same text and
 * table (release it with free_hook). */
LG_API long dbfind(Dbptr db, char *string, int flags, Hook **hook);
/* What kind of value s is for table db (and for field db.field when it
 * is one): strNULL, strINTEGER, strREAL, strFIELD, strTIME, strEXPR,
 * strSTRING or strUNKNOWN.  Leaves no message behind. */
LG_API int dbstrtype(Dbptr db, char *s);

/* ------------------------------------------------------------------ */
/* Unique ids, checked insertion and remarks.                          */
/* ------------------------------------------------------------------ */

/* The next value of id name (an attribute that a relation Defines) in
 * db's database: from the database's id server when it names one, else
 * from its lastid table under the table lock, which is taken in every
 * locking mode, "none" included (on a file system that takes no locks
 * that is said once per process, and the value is drawn unguarded, so
 * processes drawing at once may then get the same).  Never at or below the
 * largest value of the defining table.  -1 on failure (registered); an
 * id past 99999998, or an id server unreachable for 12 attempts
 * $DBIDS_RETRY_WAIT seconds apart (default 5), ends the process with
 * "dbnextid fails: is dbids server running on 'ADDRESS'?" and exit status
 * 1.  Each attempt waits at most $DBIDS_TIMEOUT seconds (default 10) to
 * connect and as long again for the answer, so a server cut off by the
 * network ends the process within 12 x (2 x timeout + wait), 5 minutes by
 * default, and one that refuses connections within a minute.  Safe
 * from several threads: the requests of a process are serialised. */
LG_API long dbnextid(Dbptr db, char *name);
/* The largest value of name in the relation that defines it, 0 when none
 * does or it is empty. */
LG_API long find_lastid(Dbptr db, char *name);
/* One new value of name, above min: from the id server (-1 with a message
 * when its answer is not above min), or from the lastid table, whose
 * record for name is made on first use.  -1 on failure. */
LG_API long incrid(Dbptr db, char *name, long min);
/* One value of name from the id server at idserver (an address as for
 * bt_open_socket2; the port setting is $DBIDS_DEFAULT).  -1 with a message
 * when the server answers anything but a decimal number.  Each failed
 * attempt and each wait after it is reported at once; when 12 attempts
 * fail the process ends.  Each attempt is bounded: $DBIDS_TIMEOUT seconds
 * (default 10) to connect, as long again for the answer; an answer cut
 * short by that limit is a failed attempt, never a number. */
LG_API long dbidrequest(char *name, char *idserver);
/* Renumbers the ids name (an attribute that a relation Defines) of db's
 * database compactly from 1: the defining table's ids in increasing
 * order, then any id another field holds that the defining table lacks,
 * after them.  Rewritten to match: every integer field called name in
 * every table with a file, and each field "TABLE.FIELD" listed in also
 * (0 for none), for fields that hold such ids under another name (such
 * as event.prefor, which holds an orid); and the lastid record of name,
 * set to the last new number (made when missing).  The database must not
 * take its ids from an id server ("database %s takes its ids from the id
 * server at %s: ...").  One change over all those tables: their locks
 * are taken in one order (by table name, lastid last) and held from the
 * first value read to the last file put in place, so an append another
 * process makes meanwhile waits and lands after the change, with its
 * number as written; each table is written whole to a new file, and a
 * process killed at any instant leaves every table as it was or every
 * one renumbered (see "Other processes' changes" above).  Another
 * process that has the ids in memory (views, values read) keeps the old
 * ones.  *ids gets the number of ids the defining table holds, *last the
 * lastid value set.  0; dbINVALID after registering why, nothing changed
 * (a table that is no whole number of records, a field in also that is
 * not an integer field of a table), or with everything renumbered when
 * the schema has no lastid table ("database %s has no lastid table"). */
LG_API int dbrenumber_ids(Dbptr db, char *name, Tbl *also, long *ids, long *last);
/* last_id, after ending the process above 99999998 and warning above
 * 99989998. */
LG_API long check_last_id(char *name, long last_id);

/* Adds record (or, when 0, the scratch record as it stands) to table db
 * after checking it against the primary, alternate and other keys: the
 * number of an existing record it repeats (nothing added; fields left null
 * and the load date don't count), -(103 + r) when it matches record r's
 * key but differs in a field ("Couldn't add a new record to table ..."),
 * dbINVALID for a view, a read-only table, a null primary key or an
 * entirely null alternate key, or an id that can't be had.  A null id
 * field is filled from dbnextid, and the scratch record's id is null
 * again afterwards.  Otherwise the new record's number.  The check and the
 * append are one step under the table lock, so concurrent writers never
 * store one key twice. */
LG_API long dbaddchk(Dbptr db, char *record);
/* 0 when new_record repeats existing (every field equal, or null in
 * new_record, or the load-date field timedate), else the name of the
 * first field that differs (the schema's text). */
LG_API char *cmprcd(Dbptr new_record, Dbptr existing, char *timedate);
/* 1 when a field of key is null in record db (a null range end, or plain
 * field, named offdate or endtime is a value), else 0. */
LG_API int nullfield(Dbptr db, Tbl *key);
/* 1 when the alternate key counts as entirely null in record db, else 0. */
LG_API int allnull(Dbptr db, Tbl *key);
/* 1 when keys is the id field idfield alone and it is null in db, else 0. */
LG_API int null_idfield(Dbptr db, Tbl *keys, char *idfield);

/* Appends remark (any length; it is cut into lines in place, zero bytes
 * written into it) to the remark of record db, giving the record a new
 * commid first when it has none (-1).  Lines are cut at newlines, else at
 * the last blank within the remark field's width, else at the width, and
 * numbered on from the remark's last line; the remark table is locked,
 * in every locking mode as for dbnextid, from the reading of the
 * record's commid to the last line added.  0, or -1 (a failure midway leaves
 * the lines added so far). */
LG_API long dbadd_remark(Dbptr db, char *remark);
/* The remark of record db in *remark, its lines in table order each ended
 * by a newline (a new text, the caller's to free), or 0 when the record
 * has none; 0, or -1 on failure. */
LG_API int dbget_remark(Dbptr db, char **remark);
/* Cuts the next line from the text at *rp: *cp is its start, *rp moves to
 * the text after it.  The line ends at a newline or the end of the text
 * within lmax + 1 characters, else at the last blank up to lmax (each
 * becomes a zero byte), else after lmax characters (then not terminated). */
LG_API void cplin(char **cp, char **rp, int lmax);

/* ------------------------------------------------------------------ */
/* Wait files: a small area shared by the processes of one database.   */
/* ------------------------------------------------------------------ */

/* The message file of db's database: its descriptor path followed by
 * ".MSGFILE" (a new text, the caller's to free), or 0 when the database
 * can't be asked or the name would pass 1023 characters (registered). */
LG_API char *waitfile(Dbptr db);
/* The message file mapped read-write and shared, 8192 bytes as 2048 ints
 * whose meaning is the processes' own; *fp receives its name (the
 * caller's to free, also on failure when it could be had).  A missing
 * file, or one of another size ("%s has wrong size %ld, recreating
 * message file", reported), is made anew zeroed, mode 0664: written
 * beside it under a private name and then moved into place, so that a
 * process still mapping the old file keeps reading its old pages and
 * every later mapper gets the new one.  quiet 0 announces a new file.
 * Something that is not a regular file, or a file the process may not
 * write, is left alone.  0 on failure (registered). */
LG_API int *map_waitfile(Dbptr db, char **fp, int quiet);
/* Unmaps the 8192 bytes at lock (a failure is reported and passed over)
 * and maps the message file again, quietly: the file now at the name,
 * which another process may have made anew.  *fp receives a new name as
 * with map_waitfile (free the old one first). */
LG_API int *remap_waitfile(Dbptr db, int *lock, char **fp);

/* ------------------------------------------------------------------ */
/* Merging databases.                                                  */
/* ------------------------------------------------------------------ */

/* Copies chosen records of dbin into dbout by checked insertion (dbaddchk):
 * records maps each table name to an Stbl of record numbers of that table
 * in dbin, taken in order; a table with an empty set, or one dbin can't
 * count, is passed over.  flags bit 1 prints on standard error one line per
 * table ("  %-10s : selected %5ld records of %10ld\n"), bit 2 one line per
 * record copied ("   %5ld -> %5ld\n", the input and the output record
 * number, an existing one when the record was there already).  A record
 * that conflicts with an output record is reported ("record #%ld from %s
 * conflicted with record #%ld") and, when dbconflict.database is not
 * dbINVALID, added to the same table of dbconflict (bit 2: "   %5ld ->
 * conflict #%5ld\n"); a failed add is reported ("add of record #%ld
 * failed").  Nothing stops the merge.  Reports go through elog_complain. */
LG_API void dbadd2db(Dbptr dbin, Arr *records, int flags, Dbptr dbout, Dbptr dbconflict);

/* ------------------------------------------------------------------ */
/* Deleting and compacting records.                                    */
/* ------------------------------------------------------------------ */

/*
 * Each works under the table's lock (in the database's locking mode),
 * with the table remapped first, so that records other processes append
 * meanwhile are kept.  A table open read-only is refused ("WHO: Table %s
 * (%s) is opened read-only and can't be modified.\n").  Record numbers
 * after a removed record change; the table's in-memory indexes are
 * renumbered (dbdelete, dbmark) or dropped (dbcrunch, dbtruncate).
 * dbdelete and dbcrunch of a table file write the records kept to a new
 * file beside it (".NAME.rewrite"), sync it and rename it over the table
 * (see "Other processes' changes" above): the directory must be writable,
 * and the disk must hold the table twice for a moment.  The file's mode,
 * and its owner and group where the process may set them, are kept.
 * dbtruncate and dbmark change the file where it lies.
 */

/* Removes record db, moving the later ones down; 0 or dbINVALID (the file
 * unchanged on failure). */
LG_API int dbdelete(Dbptr db);
/* Overwrites record db with the null record; 0 or dbINVALID. */
LG_API int dbmark(Dbptr db);
/* Removes every null record of table db, keeping the others' order; 0
 * (also when none is null), or dbINVALID. */
LG_API int dbcrunch(Dbptr db);
/* Cuts table db to its first n records; 0, or dbINVALID ("dbtruncate
 * requires db pointer to table\n", "Can't truncate file '%s' to length
 * %ld\n"). */
LG_API int dbtruncate(Dbptr db, long n);
/* Removes the table files, their lock files and the descriptor of db's
 * database and closes it: 0, else non-zero ("Can't destroy a database
 * opened read-only.\n", "Couldn't remove file %s\n", ...). */
LG_API int dbdestroy(Dbptr db);
/* The changes over several tables (dbrenumber_ids, dbunjoin) that the
 * files beside db's database record as begun and not finished, each
 * described in one text: where it is recorded, its tables, and whether
 * its writer is at work, or the next writer finishes it (readers read the
 * tables before it meanwhile) or undoes it.  Nothing is changed.  A new
 * list of new texts (freetbl(list, free)), empty when there is none. */
LG_API Tbl *dbunfinished_changes(Dbptr db);

/* ------------------------------------------------------------------ */
/* Creating and copying databases.                                     */
/* ------------------------------------------------------------------ */

/* Writes the descriptor file `filename`: a "#" header line, "schema"
 * (schema, else $SCHEMA_DEFAULT when set, else the library's default),
 * then "dbpath", "Description" and "Detail" lines for those given and not
 * empty; a text holding a newline is written as an &Literal{ } block.
 * A one-line text that the reader would not give back as it is (blanks
 * at either end, a leading quote or "&", a "#" that starts a comment) is
 * written as a block too.  The text goes to a new file beside filename
 * (permission bits 0666 less the umask), synced and then renamed over it,
 * so an existing descriptor is replaced whole or left as it was.  Only a
 * descriptor is replaced: an existing filename that does not read as one
 * (a table file, a directory, any other text) is left alone and refused
 * ("Can't create %s: it is a file of %lld bytes that is not a database
 * descriptor (a table file, perhaps), and is left alone\n", or "...: it is
 * a directory, not a database descriptor, ...").  0, or
 * dbINVALID, nothing changed, when the file can't be made or written
 * ("Can't create %s\n", "failed to write %d bytes to descriptor file %s
 * (wrote only %d)", "Couldn't close descriptor file %s\n"), and when the
 * reader could not read it back: a text holding a line "}" alone, or a
 * descriptor longer than the 2047 bytes the reader reads. */
LG_API int dbcreate(char *filename, char *schema, char *dbpath, char *description, char *detail);
/* dbcreate with the locking mode and id server the database is written
 * with: "dblocks" and "dbidserver" lines after "dbpath" for those given
 * and not empty (docs/descriptors-and-schemas.md: "local", "nfs" or
 * "none"; an address), so that the database does not take them from the
 * environment of each program that opens it.  Each must be one word
 * without blanks that reads back as it is ("dblocks '%s' for descriptor
 * file %s is not one word that reads back as it is\n", dbINVALID,
 * nothing written).  Otherwise as dbcreate. */
LG_API int dbcreate_locked(char *filename, char *schema, char *dbpath, char *locks, char *idserver,
                           char *description, char *detail);

/* Opens a new scratch database of schema (0: the default) read-write: its
 * descriptor, named "#dbt..." in a new private directory (mode 0700) made
 * in $TMPDIR (else /tmp), is removed at once; its tables are made in that
 * directory, which is removed with everything in it when the database is
 * closed.  The pointer, or one holding dbINVALID. */
LG_API Dbptr dbtmp(char *schema);

/* Copies the records of dbinput (one record, the range of a bundle, or a
 * whole table or view) to table dboutput, field by field in the output's
 * field order: a field named in expressions (output field name ->
 * expression text; may be 0) takes the expression evaluated on the input
 * record, else the input field of the same name (as text when the types
 * agree, converted otherwise), else stays null.  Each record is assembled
 * from the null record in dboutput's scratch record, under the table's
 * lock (the scratch record is then given back what it held); the records
 * are appended whole, in batches of a few MiB each written with one write
 * and one sync, so a copy cut short leaves whole copies of the first
 * records (a kill during a write may leave part of one more after them,
 * which the table's next writer moves aside); one input record copied to
 * dboutput's scratch record (record dbSCRATCH) is written there instead.
 * A table in memory (a view) takes each record as it is assembled.
 * A record pointer (field dbALL) names that one record; a bundle, its
 * range.  The number of the first record appended (dbSCRATCH for the
 * scratch record); -1, nothing appended, when an expression does not
 * compile ("Can't compile expression '%s'\n"; a field of a type without
 * a value form, such as dbDBPTR, can only be copied from a field of its
 * type) and when the input range is empty (nothing to copy, nothing
 * registered).  Evaluation and write failures during the copy do not stop
 * it; a record that can't be appended does: dbINVALID when it is the
 * first, else the first record's number, the records before it kept.
 * Keeps the calling thread's dbPROGRESS count of the records copied. */
LG_API long dbcopy(Dbptr dbinput, Dbptr dboutput, Arr *expressions);

/* Releases a compiled expression (dbex_free); 0 is accepted. */
LG_API void exfree(Expression *tree);

/* ------------------------------------------------------------------ */
/* Views: the relational operators and the histories of their results. */
/* ------------------------------------------------------------------ */

/*
 * Every operator makes its result as a new transient view in the schema
 * of its first operand's database, which owns it until dbfree or
 * dbclose.  A view's rows hold the record numbers of its constituents:
 * they stay meaningful only while those tables are not compacted.  A
 * result's creation history (dbquery dbTABLE_CREATION) is its first
 * operand's followed by one line for the step.
 * Operators change the schema: one thread at a time per database.  The
 * joins and subsets run worker threads of their own (at most twice the
 * processor count, at least 100 records each; with DBNOTHREADS set one
 * takes every record, and a second, with none, is started for 100 records
 * or more).  So do the index builds of dbsort and the joins
 * (dbcreate_index), dbsort's rows and dbgroup's pass over its records,
 * each at least a few thousand records a worker, and in the calling
 * thread alone with DBNOTHREADS set or for fewer records.  A worker whose thread can't be started runs in the calling
 * thread ("%s failed to create child thread #%ld for %s" is registered
 * and the result is whole); one that can't be waited for fails the
 * operator ("Failed to join thread #%ld in %s"), which leaves no view.
 */

/* An empty transient view over the tables named in `tables` (texts) in
 * db's database, named `name` (a generated name when 0 or empty), with
 * the tables' keys merged.  The pointer with table dbINVALID when db
 * names no database ("can't create view without specifying database.\n");
 * dbinvalid() for a name that is no table ("Invalid table name in
 * dbtbl2view: '%s'\n") or a view that can't be laid out. */
LG_API Dbptr dbtbl2view(Dbptr db, char *name, Tbl *tables);
/* Sets db's history to parent's, a newline and astep; 0, or -1 when
 * either pointer does not resolve. */
LG_API int dbadd2creation(Dbptr parent, Dbptr db, char *astep);
/* Appends to the text builder *stk each key pair as " a " or " a#b ";
 * nothing when keys1p or *keys1p is 0. */
LG_API void dbkeys2stk(void **stk, Tbl **keys1p, Tbl **keys2p);

/* The key join of db1 and db2 on the parallel key lists *keys1p and
 * *keys2p (inferred with dbfind_join_keys when keys1p or *keys1p is 0,
 * and then stored through keys1p and keys2p when both are given: the
 * lists are the caller's).  outer keeps the first table's records that
 * have no partner, with the second table's null row; *nojoin, when nojoin
 * is given, receives a new list of those record numbers.  The view, or
 * dbinvalid() ("No keys join tables %s and %s\n", key or index
 * failures). */
LG_API Dbptr dbjoin(Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p, int outer, Tbl **nojoin, char *name);
/* A view over db1 of its records that dbjoin pairs with nothing. */
LG_API Dbptr dbnojoin(Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p, char *view_name);
/* Every pair of records of db1 and db2 for which ex_str (0: every pair)
 * is true, evaluated on the pair; joinflag dbOUTER_JOIN keeps db1's
 * records that pair with none. */
LG_API Dbptr dbtheta(Dbptr db1, Dbptr db2, char *ex_str, int joinflag, char *name);

/* The records of db (table or view) for which expression s is true, in
 * record order, evaluated by worker threads.  dbinvalid() when s does not
 * compile or fails on any record ("failed evaluating '%s' at record
 * #%ld"); no view is left then. */
LG_API Dbptr dbsubset(Dbptr db, char *s, char *name);
/* A view of db's records in the order of its index on the keys tbl;
 * flag dbSORT_REVERSE walks it backwards, dbSORT_UNIQUE keeps the first
 * record visited of each key value.  The index, when it is built now, is
 * built by worker threads (dbcreate_index), and the rows of a long one
 * are made by workers over ranges of it (at least 16,384 entries each;
 * DBNOTHREADS: the calling thread alone). */
LG_API Dbptr dbsort(Dbptr db, Tbl *tbl, int flag, char *name);
/* Rewrites db's records in the order of its index on keys and flushes the
 * table's indexes; 0, or -1 when the index can't be had, the table is
 * open read-only or its new file can't be written.  flag is ignored.  A
 * table file is written in the new order to a new file beside it and
 * renamed over it under the table lock, as dbcrunch is (records appended
 * meanwhile wait and land after the sorted ones); an in-memory table is
 * permuted where it lies. */
LG_API long dbsort_in_place(Dbptr db, Tbl *keys, int flag);
/* A view of the records of db listed in list (record numbers), in that
 * order, or of the range dbget_range gives for db when list is 0. */
LG_API Dbptr dblist2subset(Dbptr db, Tbl *list);

/* The grouped table of db: one record per run of consecutive records
 * equal in the fields groupfields, holding those fields, a bundle (the
 * run as a range of db's records) and bundletype = type; name is not
 * used.  An empty db gives an empty grouped table.  dbinvalid() for a
 * field that is not there ("Field '%s' not present in table '%s'.\n").
 * Where the runs begin is found by worker threads over ranges of db's
 * records (at least 4,096 each; DBNOTHREADS: the calling thread alone);
 * the grouped records are added by the calling thread. */
LG_API Dbptr dbgroup(Dbptr db, Tbl *groupfields, char *name, long type);
/* The records that db's bundles name, in order, in a new table like the
 * one they point into; dbinvalid() ("can't ungroup table %s") when db has
 * no bundle to read. */
LG_API Dbptr dbungroup(Dbptr db, char *name);
/* Defines the relation of a grouped table on groupfields (under a
 * generated name) and returns its table. */
LG_API Dbptr dbmkgroup_relation(Dbptr db, Tbl *groupfields, char *name);
/* Makes sure db's schema has the attributes bundle and bundletype; 0, or
 * -1 ("Failed to compile bundle/bundletype attributes"). */
LG_API int dbadd_bundle(Dbptr db);

/* Saved views: a view (or a base table, as a one-table view "View0")
 * written as a text header naming its database and tables, then its rows
 * as raw pointers in the writing machine's byte order
 * (docs/file-formats.md).  Rows name records by number: a saved view is
 * refused once one of its table files has been written after it. */

/* Writes the view or table db to the open stream file; 0, or dbINVALID
 * ("Can't write view -- invalid db pointer.\n", "failed to write view
 * %s", "failed to write view of table %s"). */
LG_API long dbwrite_view(Dbptr db, FILE *file);
/* Writes view db to the file a table of its name would have, where
 * dblookup of that name finds it; 0, or dbINVALID (db no view, "Can't open
 * file %s to save view\n", "Couldn't close file for saved view in %s\n"). */
LG_API long dbsave_view(Dbptr db);
/* Reads a saved view from file into a new view named view_name (generated
 * when 0 or empty), opening its database for update; *dbr gets the view
 * (dbinvalid() until it exists).  0, or dbINVALID: a malformed or cut
 * header, a table the database lacks or that changed after the view was
 * written (not checked on standard input), a row naming a record or field
 * its table lacks (the view is then not kept).  Trailing bytes short of a
 * row give "Extra garbage at end of input view\n" and dbINVALID, the view
 * kept with the whole rows before them. */
LG_API long dbread_view(FILE *file, Dbptr *dbr, char *view_name);

/* ------------------------------------------------------------------ */
/* Taking views apart.                                                 */
/* ------------------------------------------------------------------ */

/* They read and write in the calling thread and take no lock of their
 * own; dbseparate and dbsever add views to the schema (one thread at a
 * time per database). */

/* Gathers into *table_records (a map made when *table_records is 0: base
 * table name -> Stbl of record numbers stored in the pointers, in
 * increasing order, each once) the records of base tables that db uses:
 * for a view the records its rows point to in db's own database (null
 * records and other databases skipped), for a grouped table (one with a
 * "bundle" field) those of its bundles, gathered again, for a base table
 * its own records of the range dbget_range gives.  0; dbINVALID when db's
 * record count or constituents can't be had; for a grouped table the sum
 * of the results of its bundles.  Release the map with dbfree_untangle. */
LG_API int dbuntangle(Dbptr db, Arr **table_records);
/* Frees a map made by dbuntangle, its sets and itself; 0 is accepted. */
LG_API void dbfree_untangle(Arr *table_records);

/* A view of the distinct records of base table tablename that db uses, in
 * increasing record order, with history tablename's own and "dbseparate
 * TABLENAME" (empty when a constituent's rows all hold its null record);
 * dbinvalid() when tablename is not one of the tables db is made of. */
LG_API Dbptr dbseparate(Dbptr db, char *tablename);

/* A view over db's constituents without tablename (in every place db
 * holds it), named name (0 or "": generated), with the distinct rows that
 * remain in the order of first occurrence; dbinvalid() ("can't find tables which make up view",
 * "Table %s not found in view\n", "No tables left after dbsever"). */
LG_API Dbptr dbsever(Dbptr db, char *tablename, char *name);

/* Writes the base records db uses (as dbuntangle gathers them: those of
 * a view's constituents, of a base table itself, or of the tables a
 * grouped table's bundles point into) into the same tables of the
 * database `database`, exact copies in increasing record order, one file
 * per table that has records; its descriptor is made first, with db's
 * schema, when missing, and it is left open read-write.  Unless overwrite
 * is non-zero a target table that already holds records refuses the whole
 * call before anything is written ("Won't write over existing table file
 * %s"); looked at again under the tables' locks.  The tables are written
 * as one change over all of them (see "Other processes' changes" above):
 * under their locks, every table to a new file beside its table file, and
 * none renamed over before all are whole, so a failure, or a kill at any
 * instant, leaves the target with the tables it had or with all those of
 * db.  0;
 * dbINVALID when anything failed, also when db's record count can't be
 * had ("dbunjoin can't count the records of %s").  Keeps the calling
 * thread's dbPROGRESS count of the records written, of all the tables. */
LG_API int dbunjoin(Dbptr db, char *database, int overwrite);

/* ------------------------------------------------------------------ */
/* Record listings.                                                    */
/* ------------------------------------------------------------------ */

/* Both list the items of `fields` (texts: a field name of db's table, or
 * an expression, as dbis_expression tells) over the records dbget_range
 * gives for db, and write nothing at all when that range is empty.  For
 * the calling thread only. */

/* One heading line: each field name right-aligned in its field's width,
 * each expression in the width of its result type (a text as wide as the
 * item or its value on the first record), each followed by a blank.  An
 * expression that does not compile is written "**ITEM** " and reported
 * ("Can't compile '%s'").  0. */
LG_API int dbselect_hdr(Dbptr db, Tbl *fields, FILE *file);
/* One line per record, items separated by one blank: a field's text as
 * stored; an expression's value ("%-5s" true or false, "%8ld" integers,
 * "%-24s" strtime, "%15s" strdbl, "%-10s" texts); " *no 'NAME'*" for a
 * name that is no field, "***Bad Expression***" for a failed evaluation,
 * either making the result -1 while the listing goes on.  0 or -1. */
LG_API int dbselect(Dbptr db, Tbl *fields, FILE *file);

/* ------------------------------------------------------------------ */
/* Processing scripts.                                                 */
/* ------------------------------------------------------------------ */

/* What dbprocess does with a line whose first word is no command: given
 * the current pointer and the whole line, it returns the new current
 * pointer. */
typedef Dbptr (*Dbprocess_unknown)(Dbptr db, char *line);

/* Runs the script `list` (texts, one command per line, left unchanged)
 * from db, each line's result the operand of the next, and returns the
 * last result.  Commands (T a table or view of db's database, k a key
 * word "a" or "a#b", a being the left operand's field):
 *   dbopen TABLE            dbopen_table of the rest of the line
 *   dbsort [-ru...] [keys]  no words: the primary key, ascending
 *   dbjoin [-o] T [k ...]   keys inferred when none are given
 *   dbleftjoin [-o] T [k ...]  the same with T as the left operand
 *   dbnojoin T [k ...]      dbtheta T [expression]
 *   dbsubset EXPRESSION     dbgroup FIELDS (bundle type 1)
 *   dbungroup               dbsever TABLE       dbseparate TABLE
 *   dbselect [items]        lists to standard error (no items: every
 *                           field); the current pointer stays
 *   dbunjoin DATABASE [x]   overwriting when a second word follows;
 *                           a failure is reported and the script goes on
 *   verbose                 from then on each line's outcome is given as
 *                           a notice ("## LINE => N records")
 * Each result's creation history becomes its operand's history, a
 * newline and the line as written.  A result without records ends the
 * script and is returned (nothing registered).  A failed operator ends it
 * with dbinvalid().  An unknown command goes to `unknown` when given;
 * without it the script ends with dbinvalid() ("Unrecognized command in
 * dbprocess '%s'\n"), as it does for a sort option other than r and u
 * ("Unrecognized sort flags %s\n") and a table dbopen can't open
 * ("Couldn't open table %s\n").  A line without a command word, or a
 * command without the argument it needs ("Missing argument for %s in
 * dbprocess\n"), ends the script after that line with the current
 * pointer, registering "Failed at line #N : 'LINE'".  The intermediate
 * views stay in the schema.  One thread at a time per database; the
 * operators run workers of their own. */
LG_API Dbptr dbprocess(Dbptr db, Tbl *list, Dbprocess_unknown unknown);

/* ------------------------------------------------------------------ */
/* Structure dumps, for debugging.                                     */
/* ------------------------------------------------------------------ */

/* Indented text of the library's structures on standard output (or the
 * stream given); dbcmp_debug_search writes to standard error.  They only
 * read, take no locks and are for a single thread; dbshow_index details a
 * given index name once per process. */

/* What db names (record taken as dbALL): a table's relation; a database's
 * schema and then the database; a field's attribute, or the relation of a
 * constituent.  0; nothing printed for anything else. */
LG_API int dbshow(Dbptr db);
/* The database db.database names and a summary of its schema. */
LG_API void dbshow_database(Dbptr db);
/* Record db: its non-null fields, or a view row's constituent pointers
 * (one that can't be read is left out, with "failed reading dbptr for
 * table %s from db=(%ld,%ld,%ld,%ld)\n" registered). */
LG_API void dbshow_record(Dbptr db);
/* Every field of db's record (normally dbNULL), under "\tNull Record:". */
LG_API void dbshow_null(Dbptr db);
/* Each row of view db on its own line as its constituent pointers; 0, or
 * dbINVALID for a pointer that is not to a table (reported) or a table
 * that is not a view (silent). */
LG_API int show_view(Dbptr db, FILE *file);
LG_API void show_db(Dbptr db, FILE *file);
LG_API void show_schema(Dbptr db);
LG_API void show_database(Dbptr db, Database *database);
LG_API void show_table(Dbptr db, Table *table);
LG_API void show_relation(Dbptr db, Relation *rel);
LG_API void show_attribute(Dbptr db, Attribute *attr);
LG_API void show_field(Dbptr db, Field *field);
LG_API void show_tbl(char *s, Tbl *t);
LG_API void show_arr(Arr *arr, void (*show)(Dbptr db, void *value), Dbptr db);
LG_API void show_dbtype(long dbtype);
/* An index with its pattern (the first time its name is shown) and every
 * key; the shapes of container callbacks, private unused. */
LG_API void dbshow_index(char *name, void *vdbindex, void *priv);
LG_API int show_component(void *vcmp, void *priv);
LG_API int show_element(void *vele, void *priv);
LG_API void show_index_type(long type);
/* A key made with jig; an element type with no key form ends the process. */
LG_API void dbshow_key(Dbjig *jig, char *key);
/* The first 10 keys of an index; 0. */
LG_API int dbprt_index(Dbindex *dbindex);
LG_API int dbprt_key(char *key, Dbjig *jig);
/* dbcmp_search traced on standard error; the comparison. */
LG_API int dbcmp_debug_search(char *key1, char *key2, void *vindex);

#ifdef __cplusplus
}
#endif

#endif /* LG_DB_H */
