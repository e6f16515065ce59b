/*
 * lg/fortran.h -- the Fortran entries: every main db* call again, named
 * with a trailing underscore, callable from a Fortran 77 program.
 *
 * Conventions, stated once for every entry below:
 *
 *  - Every argument is passed by reference.  Integers are 32-bit
 *    (INTEGER), reals 8-byte (DOUBLE PRECISION).  A database pointer is an
 *    INTEGER array of four (database, table, field, record); entries that
 *    take one read it through `int *`, entries that make one write it.
 *  - Lists (key lists, the lists dbquery_ answers) and compiled
 *    expressions are pointers that the program keeps in an INTEGER*8
 *    variable and hands back unchanged.  A list argument may also be an
 *    INTEGER 0 where an entry says it is optional.
 *  - Texts are CHARACTER variables.  The compiler passes their lengths
 *    after all the other arguments, in the order of the text arguments;
 *    gfortran (8 and later) passes each as a size_t by value, which is how
 *    they are declared here.  Incoming texts lose their trailing blanks.
 *    Outgoing texts are blank-padded to the variable's length and cut to
 *    it: no entry writes past the length of a variable it was given.
 *  - Results are 32-bit integers.  A record number, count or id that a
 *    32-bit integer cannot hold is not wrapped: the entry registers a
 *    message and gives dbINVALID instead (in the result, or in that
 *    member of a pointer it writes).
 *  - Failures are those of the wrapped calls, registered in the error log
 *    as they register them; an entry returning a pointer returns 0, or
 *    dbINVALID when the pointer's table member is dbINVALID.
 *  - Entries whose names contain an underscore have a second form ending
 *    in two underscores (for compilers that append two, as gfortran does
 *    with -fsecond-underscore); it behaves exactly as the first.
 *  - dbgetv_, dbputv_ and dbaddv_ are variadic in C and read their pairs
 *    and then the hidden lengths as the compiler laid them out, which
 *    holds where variadic and fixed integer arguments travel alike (the
 *    Linux ABIs of x86-64 and AArch64).
 *  - Threads: as the wrapped calls (<lg/db.h>).
 *
 * The constants a Fortran program needs are in the include file lg.inc,
 * installed beside this header.
 */
#ifndef LG_FORTRAN_H
#define LG_FORTRAN_H

#include <stddef.h>

#include "lg/api.h"
#include "lg/db.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opening and closing.  dbopen_: dbopen's status, the name cut to 4095
 * and the mode to 24 characters.  dbopen_table_ and dbopen_database_: the
 * record count, as dbopen_table and dbopen_database (fdb is read too:
 * dbopen_table takes a plain table name in the database fdb names). */
LG_API int dbopen_(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len);
LG_API int dbopen_table_(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len);
LG_API int dbopen_table__(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len);
LG_API int dbopen_database_(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len);
LG_API int dbopen_database__(char *name, char *mode, int *fdb, size_t name_len, size_t mode_len);
LG_API int dbfree_(int *fdb);
LG_API int dbclose_(int *fdb);
/* fdb gets four dbINVALID; 0.  Fortran names ignore case, so a program
 * unit that includes lg.inc, where DBINVALID is the constant, cannot call
 * this entry. */
LG_API int dbinvalid_(int *fdb);

/* Whole records and fields as text.  dbget_: what fdb names into text,
 * blank-padded (length 0: into the scratch record).  dbput_: the text,
 * blank-padded to what fdb names when shorter, into it (length 0: from
 * the scratch record).  dbadd_: the text, blank-padded to the record size
 * when shorter, as a new record (length 0: the scratch record); the new
 * record's number. */
LG_API int dbget_(int *fdb, char *text, size_t text_len);
LG_API int dbput_(int *fdb, char *text, size_t text_len);
LG_API int dbadd_(int *fdb, char *text, size_t text_len);
LG_API int dbaddnull_(int *fdb);
LG_API int dbdelete_(int *fdb);
LG_API int dbdestroy_(int *fdb);
LG_API int dbmark_(int *fdb);
LG_API int dbcrunch_(int *fdb);
LG_API int dbtruncate_(int *fdb, int *n);

/* Field lists: (fdb, table, name1, value1, name2, value2, ..., 0).  table
 * is a table name, blank or '' to keep fdb's table, or an integer 0; the
 * list ends at the first name passed as an integer 0.  Values by the
 * field's type: CHARACTER for strings, DOUBLE PRECISION for reals and
 * times, INTEGER for integers, year-days and the other small types, an
 * INTEGER array of four for database pointers.  The hidden lengths
 * follow: of table (when it is a text), then of each name and, for a
 * string field, of its value, pair by pair.
 * dbgetv_: reads record fdb; a text longer than its variable is cut, and
 * a variable shorter than its field adds dbINVALID to the result, which is
 * the sum of the fields' conversion statuses.  A field of a binary type
 * (Bfloat, Bdouble, Bshort, Bint) has no variable form: the call stops
 * there with dbINVALID ("unknown data type %d for fieldname %s"), its
 * variable and the later pairs' untouched.  dbputv_ and dbaddv_ write
 * as dbputv and dbaddv; dbaddv_ gives the checked insertion's result. */
LG_API int dbgetv_(int *fdb, char *table, ...);
LG_API int dbputv_(int *fdb, char *table, ...);
LG_API int dbaddv_(int *fdb, char *table, ...);

/* Lookup and queries.  dblookup_: fdbr gets dblookup's pointer; 0.
 * dbquery_: the answer of dbquery by the code's class: a text code into
 * the CHARACTER result, blank-padded; a count, size, type or flag into
 * the INTEGER result; a list into the INTEGER*8 result.  The result is
 * dbquery's.  A code of no class (outside -354 to -302, or one of the
 * generic codes among them) is reported at once and gives -1, with the
 * result variable left as it was: its size is not known.
 * dbtables_: the list of relations with the field, in an INTEGER*8; the
 * number of them.  Unlike dbtables it takes the four-integer pointer, as
 * every entry here does. */
LG_API int dblookup_(int *fdbr, int *fdb, char *database, char *table, char *field, char *record,
                     size_t database_len, size_t table_len, size_t field_len, size_t record_len);
LG_API int dbquery_(int *fdb, int *code, void *result, size_t result_len);
LG_API int dbtables_(Tbl **result, int *fdb, char *field, size_t field_len);

/* Views.  Results go to the pointer fdbr.  dbsort_: keys is a list
 * variable (from dbquery_ of a key code).  dbjoin_: keys1, keys2 and
 * nojoin are INTEGER*8 list variables, or an integer 0 for "absent"
 * (absent keys are inferred); a key list variable holding -1 is set to 0
 * so that the join stores the inferred keys in it. */
LG_API int dbsubset_(int *fdbr, int *fdb, char *expression, char *name, size_t expression_len, size_t name_len);
LG_API int dbsort_(int *fdbr, int *fdb, Tbl **keys, int *flags, char *name, size_t name_len);
LG_API int dbjoin_(int *fdbr, int *fdb1, int *fdb2, Tbl **keys1, Tbl **keys2, int *outer, Tbl **nojoin, char *name,
                   size_t name_len);
LG_API int dbfind_join_keys_(int *fdb1, int *fdb2, Tbl **keys1, Tbl **keys2);
LG_API int dbfind_join_keys__(int *fdb1, int *fdb2, Tbl **keys1, Tbl **keys2);
/* dbunjoin of the view (or table) fdb into the database named database. */
LG_API int dbunjoin_(int *fdb, char *database, int *overwrite, size_t database_len);
/* dbsave_view of the view fdb, where dblookup_ of its name finds it. */
LG_API int dbsave_view_(int *fdb);
LG_API int dbsave_view__(int *fdb);
/* Frees a list that dbjoin_ or dbfind_join_keys_ handed over (the key
 * lists, the nojoin list; not their texts) and sets the variable to 0; an
 * integer 0 is let be.  0.  Never for the lists dbquery_ answers, which
 * belong to the database. */
LG_API int freetbl_(Tbl **list);

/* Expressions.  dbex_compile_: tree (INTEGER*8) gets the compiled
 * expression; dbex_compile's result.  dbex_eval_: the value into result by
 * the tree's type: INTEGER for booleans, integers and year-days, DOUBLE
 * PRECISION for reals and times, CHARACTER for texts; dbex_eval's result.
 * A tree of another type (or none) gives dbINVALID ("Unknown data type in
 * dbex_eval_: %d\n"), result untouched. */
LG_API int dbex_compile_(int *fdb, char *expression, Expression **tree, int *type, size_t expression_len);
LG_API int dbex_compile__(int *fdb, char *expression, Expression **tree, int *type, size_t expression_len);
LG_API int dbex_eval_(int *fdb, Expression **tree, int *setflag, void *result, size_t result_len);
LG_API int dbex_eval__(int *fdb, Expression **tree, int *setflag, void *result, size_t result_len);
LG_API int dbex_free_(Expression **tree);
LG_API int dbex_free__(Expression **tree);

/* Services.  dbget_remark_ gives the remark blank-padded, its lines each
 * ended by a newline (blank when the record has none).  dbset_ passes the
 * value as a text; for dbDEADLINE the text is the seconds, read as a
 * number (blank or 0: cleared). */
LG_API int dbadd_remark_(int *fdb, char *text, size_t text_len);
LG_API int dbadd_remark__(int *fdb, char *text, size_t text_len);
LG_API int dbget_remark_(int *fdb, char *text, size_t text_len);
LG_API int dbget_remark__(int *fdb, char *text, size_t text_len);
LG_API int dbnextid_(int *fdb, char *name, size_t name_len);
LG_API int dbset_(int *fdb, int *code, char *value, size_t value_len);

/* External files: the path blank-padded into path.  dbextfile_ also takes
 * the lengths of tablename and path explicitly, by reference; it uses the
 * smaller of each and its hidden length. */
LG_API int dbfilename_(int *fdb, char *path, size_t path_len);
LG_API int dbextfile_(int *fdb, char *tablename, char *path, int *tablename_len, int *path_len,
                      size_t tablename_hidden, size_t path_hidden);

#ifdef __cplusplus
}
#endif

#endif /* LG_FORTRAN_H */
