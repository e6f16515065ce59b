/*
 * lg/host.h -- the host services liblg is built on: containers, the error
 * log, parameter files, times, paths, text helpers and geophysics.
 *
 * Conventions, stated once for every call below:
 *
 *  - Plain C.  Every call is usable from C, C++ and (through thin wrappers)
 *    Fortran.  No call throws; none prints unless its description says so.
 *  - Failures are registered in the process-wide error log (elog_log) and
 *    reported through the result: 0 or a pointer on success, a negative
 *    number or NULL on failure.  elog_string()/elog_print() read the log.
 *  - Only the error log's own calls print: elog_complain, elog_notify,
 *    elog_fault and elog_die on standard error, elog_print on the stream
 *    given, elog_clear_register and elog_flush with flag 1.  Only elog_die
 *    and running out of memory end the process.
 *  - Texts returned as "new" are malloc'd and become the caller's; free()
 *    them.  Lists (Tbl, Arr, Stbl) made by a call are the caller's too and
 *    are released with freetbl/freearr/freestbl.  Everything else returned
 *    (for example pfget_string) points into the object it came from.
 *  - Running out of memory ends the process with the library's
 *    "Out of memory" message; no call returns NULL for that reason.
 *  - Times are seconds since 1970-01-01 00:00:00 UTC in a double.
 *    Angles are radians unless a description says degrees.
 *  - Every call is safe to use from several threads at once, except where a
 *    description says that one object must not be changed concurrently
 *    (a Tbl, Arr, Stbl or Pf is not locked: share it read-only or guard it).
 */
#ifndef LG_HOST_H
#define LG_HOST_H

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <regex.h>
#include <pthread.h>

#include "lg/api.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LG_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define LG_NORETURN __attribute__((noreturn))
#define LG_SENTINEL __attribute__((sentinel))
#else
#define LG_PRINTF(f, a)
#define LG_NORETURN
#define LG_SENTINEL
#endif

/* ------------------------------------------------------------------ */
/* Tbl: an ordered list of pointer-sized entries, or of fixed-size     */
/* records laid back to back (a record list, made by inittbl).         */
/* ------------------------------------------------------------------ */

typedef struct Tbl {
    long count;    /* entries in use; read directly or with maxtbl()      */
    long room;     /* entries allocated                                   */
    long size;     /* bytes per entry: sizeof(void *) for pointer lists,  */
                   /* the record size for record lists                    */
    int records;   /* nonzero for a record list                           */
    char *data;    /* room * size bytes                                   */
} Tbl;

/* Entries in t; 0 for a NULL list. */
#define maxtbl(t) ((t) ? (t)->count : 0L)

LG_API Tbl *newtbl(long n);                      /* empty pointer list, room for n */
/* A record list of records of `size` bytes with room for n.  The first,
 * third and fourth arguments exist for callers written against older
 * forms of this call and must be 0, 1, 0. */
LG_API Tbl *inittbl(void *unused, long n, int records, void *unused2, long size);

/* Pointer lists: the entry; record lists: the record's address.
 * 0 when i is outside the list. */
LG_API void *gettbl(Tbl *t, long i);
/* The address of record i of a record list (0 outside the list). */
LG_API void *addrtbl(Tbl *t, long i);
/* Stores v at i, growing the list with zero entries up to i; i == -1
 * appends.  Record lists copy the record at v.  Returns the index used. */
LG_API long settbl(Tbl *t, long i, void *v);
LG_API long pushtbl(Tbl *t, void *v);            /* append; returns the new count */
LG_API void *poptbl(Tbl *t);                     /* remove the last; 0 when empty */
LG_API void *shifttbl(Tbl *t);                   /* remove the first; 0 when empty */
LG_API long unshifttbl(Tbl *t, void *v);         /* insert at 0; returns the count */
LG_API long instbl(Tbl *t, long i, void *v);     /* insert before i (i == count appends) */
/* Removes i and returns it.  A record's bytes go with its slot, so for a
 * record list this (and poptbl and shifttbl) returns 0. */
LG_API void *deltbl(Tbl *t, long i);
LG_API Tbl *cattbl(Tbl *a, Tbl *b);              /* append b's entries to a; returns a */
/* A new list with the same entries; copy, when given, copies each one. */
LG_API Tbl *duptbl(Tbl *t, void *(*copy)(void *));
/* fn(entry, arg) for each entry in order; returns the number visited. */
LG_API long applytbl(Tbl *t, void (*fn)(void *, void *), void *arg);
LG_API void clrtbl(Tbl *t, void (*free_entry)(void *));   /* empty the list */
LG_API void freetbl(Tbl *t, void (*free_entry)(void *));  /* release it (NULL ok) */
/* A new list of the given texts (not copied), ended by a NULL argument. */
LG_API Tbl *strtbl(char *s, ...) LG_SENTINEL;
/* Cuts s in place at every c (runs of c count once when c is a blank)
 * and returns a new list of the pieces, which point into s. */
LG_API Tbl *split(char *s, int c);
/* A new text of the entries (texts) joined with sep. */
LG_API char *jointbl(Tbl *t, const char *sep);

/* Writes a record list and a label (0: none) to path in one file (the
 * format is described in docs/file-formats.md), through a temporary file
 * renamed into place.  0 on success, -1 on failure; pointer lists are
 * refused. */
LG_API int savetbl(Tbl *list, const char *path, const char *label);
/* Reads back a file written by savetbl: a new record list, with the label
 * as a new text in *label when label is given.  flags is 1.  NULL, with a
 * registered message, for a missing, truncated, damaged or foreign file. */
LG_API Tbl *readtbl(const char *path, char **label, int flags);

/* Sorts n records of `size` bytes at base; compare(private, a, b). */
LG_API void btsort(void *base, long n, long size, void *priv,
                   int (*compare)(void *priv, const void *a, const void *b));
/* Bisects n sorted records at base for key; compare(key, record, private).
 * The key is laid out as a record: keysize is also the records' size.
 * 1 when found, with first..last the stretch of equal records (with
 * unique set, one found record suffices: first == last).  0 when absent,
 * with first the insertion place and last = first - 1. */
LG_API int ssearch(const void *key, long keysize, const void *base, long n, int unique,
                   int (*compare)(const void *key, const void *record, void *priv),
                   void *priv, long *first, long *last);

/* ------------------------------------------------------------------ */
/* Arr: map from text to pointer, kept in key order.                   */
/* ------------------------------------------------------------------ */

typedef struct Arr Arr;

LG_API Arr *newarr(int (*compare)(const char *, const char *)); /* 0: strcmp */
LG_API void *setarr(Arr *a, const char *key, void *value);  /* returns the value replaced, or 0 */
LG_API void *getarr(Arr *a, const char *key);               /* 0 when absent */
LG_API void *delarr(Arr *a, const char *key);               /* removes; returns the value, or 0 */
LG_API long cntarr(Arr *a);                                 /* number of keys */
LG_API Tbl *keysarr(Arr *a);    /* new list of the keys in order (texts owned by a) */
LG_API Tbl *valsarr(Arr *a);    /* new list of the values in key order */
LG_API void applyarr(Arr *a, void (*fn)(const char *key, void *value, void *arg), void *arg);
LG_API void freearr(Arr *a, void (*free_value)(void *));

/* ------------------------------------------------------------------ */
/* Stbl: sorted set of pointers under a caller's comparison.           */
/* ------------------------------------------------------------------ */

typedef struct Stbl Stbl;

LG_API Stbl *newstbl(int (*compare)(const void *a, const void *b)); /* 0: by pointer value */
LG_API void *addstbl(Stbl *s, void *v);  /* the equal member already present, else v (added) */
LG_API void *getstbl(Stbl *s, void *v);  /* the equal member, or 0 */
LG_API long maxstbl(Stbl *s);            /* number of members */
LG_API Tbl *tblstbl(Stbl *s);            /* new list of the members in order */
LG_API void freestbl(Stbl *s, void (*free_member)(void *));

/* ------------------------------------------------------------------ */
/* Text builder: a growing text held through a void * (start it 0).    */
/* ------------------------------------------------------------------ */

LG_API void pushstr(void **b, const char *s);
LG_API void pushstrc(void **b, int c);
LG_API void pushstrn(void **b, const char *s, long n);  /* at most n chars, up to the end of s */
/* Hands over the text built so far (a new text; "" when nothing was
 * pushed) when flag is 1 and releases the builder; flag 0 only releases. */
LG_API char *popstr(void **b, int flag);

/* ------------------------------------------------------------------ */
/* Hook: a caller-held handle to an operation's private cached state.  */
/* ------------------------------------------------------------------ */

typedef struct Hook {
    int magic;                 /* HOOK_MAGIC while valid                */
    void (*free)(void *);      /* releases p                            */
    int type;                  /* kind of handle, set by the owner      */
    void *p;                   /* the owner's private state             */
    pthread_mutex_t lock;      /* belongs to the handle                 */
} Hook;

#define HOOK_MAGIC 0x486f6f6b

/* A new handle with p 0 and type 0; free_p (may be 0) releases p.  The
 * caller keeps the Hook * in a variable started at 0, passes its address to
 * every call of one kind, and releases it with free_hook.  A call handed a
 * hook made by another kind of call releases it and makes its own. */
LG_API Hook *new_hook(void (*free_p)(void *));
/* Releases *h and its p (free_p(p) when both are set) and sets *h to 0;
 * h or *h 0 is accepted.  A pointer that is not a hook is not freed (a
 * message is registered) but *h is still set to 0. */
LG_API void free_hook(Hook **h);

/* ------------------------------------------------------------------ */
/* Error log.  Messages are registered per process (all threads share  */
/* one register) and kept until read or cleared.                       */
/* ------------------------------------------------------------------ */

/* Registers a message; flag 1 adds the text of the current errno (none
 * when errno is 0: there was no system error to tell). */
LG_API void elog_log(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
/* Report at once on standard error ("PROGRAM: message"); the register
 * is left as it is.  A report that repeats one of the last 16 made within
 * the last minute is not shown again. */
LG_API void elog_complain(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
LG_API void elog_notify(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
/* Sends the reports elog_complain, elog_notify and elog_fault make to
 * report(message, arg) instead of standard error, until it is set again
 * (report 0: standard error again).  message is the report's text, ended
 * by a newline, without the program name; a repeat left out of standard
 * error is left out here too.  report is called on the thread that
 * reports, from within any call, with no lock of the library held; it
 * must not call the library.  For programs that show reports their own way
 * (an interpreter raising warnings, a server logging them). */
LG_API void elog_set_reporter(void (*report)(const char *message, void *arg), void *arg);
/* Report and end the process (exit status 1). */
LG_API void elog_die(int flag, const char *fmt, ...) LG_PRINTF(2, 3) LG_NORETURN;
/* Report an internal fault (a state that should not arise) and go on. */
LG_API void elog_fault(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
LG_API void elog_clear_register(int flag);   /* discard the register; flag 1 prints it first */
LG_API int elog_mark(void);                  /* the current position in the register */
/* Discards what was registered after mark (flag 1 prints it first). */
LG_API void elog_flush(int flag, int mark);
/* A new text of the last n registered messages (all when n is 0),
 * oldest first, each ended by a newline (added when it has none); ""
 * when nothing is registered.  A message registered with flag 1 carries
 * the system error's text after it: ": TEXT", or "\tTEXT\n" on a line of
 * its own when the message ends in a newline.  The register keeps the
 * newest 1000 messages. */
LG_API char *elog_string(int n);
/* Writes the last n registered messages (all when n is 0) to f, each
 * text once: a message that repeats an earlier one is left out. */
LG_API void elog_print(FILE *f, int n);
/* Number of messages in the register. */
LG_API int elog_count(void);

/* Ends the process with the library's allocation message. */
LG_API void elog_out_of_memory(const char *file, int line, const char *function,
                               unsigned long bytes, const char *what) LG_NORETURN;

/* ------------------------------------------------------------------ */
/* Parameter files: "key value" lines, &Literal{ } blocks, &Tbl{ } and */
/* &Arr{ } nesting, # comments (syntax in docs/parameter-files.md).    */
/* ------------------------------------------------------------------ */

typedef struct Pf Pf;

enum { PFSTRING = 1, PFTBL = 2, PFARR = 3 };

/* Compiles text into a new *pf (a set of keys, PFARR); 0 on success,
 * nonzero (with a message naming the line) on a syntax error, *pf then
 * NULL.  Release it with pffree. */
LG_API int pfcompile(const char *text, Pf **pf);
/* The text value of key (owned by pf), or 0 when absent or not a text. */
LG_API char *pfget_string(Pf *pf, const char *key);
/* The value of key (owned by pf); 0 when absent.  *type, when given, gets
 * PFSTRING, PFTBL or PFARR, or 0 when absent. */
LG_API Pf *pfget(Pf *pf, const char *key, int *type);
LG_API int pftype(Pf *pf);                   /* PFSTRING, PFTBL or PFARR */
LG_API long pfcount(Pf *pf);                 /* entries of a &Tbl or keys of an &Arr; 0 for a text */
LG_API Pf *pfindex(Pf *pf, long i);          /* entry i of a &Tbl, or 0 */
LG_API const char *pfkey(Pf *pf, long i);    /* key i (in file order) of an &Arr, or 0 */
LG_API const char *pfstring(Pf *pf);         /* the text of a PFSTRING value, or 0 */
LG_API void pffree(Pf *pf);

/* A new text with $NAME and ${NAME} replaced by the environment's values
 * (unset names by nothing), "$$" by "$" and a leading ~ by $HOME.  Only the
 * environment is read; nothing is run.  NULL for a NULL s. */
LG_API char *expand_env(const char *s);

/* ------------------------------------------------------------------ */
/* Time.                                                               */
/* ------------------------------------------------------------------ */

/* The time a text names (forms in docs/time.md); +infinity, with a
 * registered message, when it names none. */
LG_API double str2epoch(const char *s);
/* As str2epoch; 0 and the time in *t, or -1 with a registered message
 * and +infinity in *t. */
LG_API int zstr2epoch(const char *s, double *t);
/* Nonzero (and the time in *t, when given) when s reads as a time;
 * registers nothing. */
LG_API int is_epoch_string(const char *s, double *t);
/* New text of t rendered with fmt (strftime codes, plus %s for the
 * milliseconds), in UTC or in the named time zone of the zone database;
 * zepoch2str gives NULL, with a registered message, for a bad or unknown
 * zone name. */
LG_API char *epoch2str(double t, const char *fmt);
LG_API char *zepoch2str(double t, const char *fmt, const char *zone);
LG_API char *strtime(double t);      /* "2001-01-01 12:00:00.500" */
LG_API char *strdate(double t);      /* "2001-01-01" */
LG_API char *strydtime(double t);    /* "2001-01-01 (001) 12:00:00.500" */
LG_API char *strtdelta(double dt);   /* a duration: "1 day 2:03:04.500" */
LG_API double std_now(void);         /* the present time */
LG_API double epoch(long yd);        /* the start of day yyyyddd; +infinity for no day */
LG_API long yearday(double t);       /* yyyyddd of t; -1 outside the calendar */
LG_API double h2e(long year, long doy, long hour, long minute, double second);
LG_API long mday2doy(long year, long month, long day);  /* day of the year, 1-based */

/* ------------------------------------------------------------------ */
/* Paths and files.  Path buffers are LG_PATH_MAX bytes.                */
/* ------------------------------------------------------------------ */

#define LG_PATH_MAX 4096

/*
 * abspath to relpath work on the text alone: they follow no symbolic link
 * and need no path to exist.  Results go into the caller's buffers of
 * LG_PATH_MAX bytes; a result that would not fit is cut to LG_PATH_MAX - 1
 * characters (dirbase, parsepath, cleanpath; cleanpath also registers a
 * message) or makes the call fail (abspath, relpath), as said for each.
 */

/* The absolute form of path: the working directory joined with a relative
 * path, then cleaned with "name/.." pairs resolved (cleanpath flag 1).
 * buf, or 0 with a registered message (errno set) when path is 0 or empty,
 * the working directory can't be had, or the result is longer than
 * LG_PATH_MAX - 1.  buf may be path. */
LG_API char *abspath(const char *path, char *buf);
/* dir gets the directory part, base the last component, as the dirname and
 * basename tools give them: trailing slashes are ignored; "a" gives "." and
 * "a", "/a" gives "/" and "a", "/" gives "/" and "/", "" gives "." and "".
 * Either buffer may be 0. */
LG_API void dirbase(const char *path, char *dir, char *base);
/* As dirbase, and suffix (when given) gets the text after the base name's
 * last "." which is then cut from base; a base name that is only dots up
 * to that "." (".profile", "..") has no suffix, and suffix is then "".
 * With suffix 0 the base name keeps its suffix. */
LG_API void parsepath(const char *path, char *dir, char *base, char *suffix);
/* A new text of the given parts joined with "/", ended by a NULL argument.
 * Empty parts are skipped; at each join one "/" stands between the parts
 * however many the left part ends with and the right part starts with, so
 * a part beginning with "/" is appended and does not start the path anew.
 * Nothing else is changed: concatpaths("db", ".", "a.w", 0) is "db/./a.w". */
LG_API char *concatpaths(const char *a, ...) LG_SENTINEL;
/* out gets path without empty and "." components and without a trailing
 * "/" ("a//./b/" gives "a/b"); with flag 1 also without "name/.." pairs,
 * resolved on the text: never above "/" ("/.." gives "/"), while leading
 * ".." of a relative path are kept ("a/../../b" gives "../b").  A relative
 * path that cleans away entirely gives "."; "" stays "".  Returns out,
 * which may be path. */
LG_API char *cleanpath(const char *path, int flag, char *out);
/* out gets the path of `to` relative to the directory `from`, both made
 * absolute first (abspath): "/a/b" and "/a/c/d" give "../c/d"; the same
 * directory gives ".".  When the relative form is longer than
 * LG_PATH_MAX - 1, out gets the absolute form of `to`.  Returns out, or 0
 * with out empty and a registered message when a path can't be made
 * absolute. */
LG_API char *relpath(const char *from, const char *to, char *out);
/* A new list of new texts: the names in dir, without "." and "..", sorted
 * by byte value; flag 1 also leaves out names beginning with ".".  0, with
 * a registered message, when dir can't be read. */
LG_API Tbl *dirfiles(const char *dir, int flag);
/*
 * Data directories, in this order: the installed data directory found from
 * the library file itself (its directory joined with the relative path from
 * the installed lib to share/lg), when it exists; and, when the library
 * file lies in the build tree it was built in, the top of the source tree.
 * So "schemas/..." is found with no environment set, installed or not.
 *
 * An environment variable named by env replaces the data directories when
 * it is set and not empty: it lists directories separated by ":" (empty
 * elements are skipped).
 */
/* A new list of new texts: the data directories that exist. */
LG_API Tbl *datadirs(void);
/* A new text with the first existing path for name: with $env set, each of
 * its directories joined with the base name of name (SCHEMA_DIR=/a:/b and
 * "schemas/css3.0" try /a/css3.0, /b/css3.0); else each data directory
 * joined with name as given.  0 when none exists. */
LG_API char *datafile(const char *env, const char *name);
/* Every match, in order, as a new list (possibly empty) of new texts: with
 * $env set, each of its directories joined with name; else each data
 * directory joined with subdir (when given) and name.  flags: 1 regular
 * files, 2 directories, 3 either (0 anything that exists). */
LG_API Tbl *datasearch(const char *env, const char *subdir, const char *name, int flags);
/* The three is_ tests follow symbolic links (a link to nothing is not
 * present) and give 0 for a 0 or empty path. */
LG_API int is_dir(const char *path);
LG_API int is_file(const char *path);      /* a regular file */
LG_API int is_present(const char *path);   /* anything at all */
/* 1 when path lies on a file system shared over the network or between
 * hosts (NFS, SMB/CIFS, AFS, Ceph, Lustre, GPFS and the like, and network
 * file systems in user space such as sshfs, told by the mount table);
 * 0 otherwise; -1 with a registered message when path can't be examined. */
LG_API int is_nfs(const char *path);
/* *text gets the whole file as a new terminated text (the file is read, so
 * a later change of the file does not reach it), *size its length; 0, or
 * -1 with a registered message, *text 0 and errno kept from the failing
 * call.  unmapfile releases the text. */
LG_API int mapfile(const char *path, char **text, size_t *size);
LG_API void unmapfile(char *text, size_t size);
/* stat, open, close, write and lseek, with nothing registered.  All but
 * reclose are retried when a signal interrupts them; reclose is not (the
 * descriptor is gone even then) and counts EINTR as success. */
LG_API int restat(const char *path, struct stat *st);
LG_API int reopen(const char *path, int flags, mode_t mode);
LG_API int reclose(int fd);
/* Writes all n bytes, going on after partial writes: n, or -1 (errno). */
LG_API ssize_t rewrite(int fd, const void *buf, size_t n);
LG_API off_t relseek(int fd, off_t offset, int whence);

/* ------------------------------------------------------------------ */
/* Text.                                                               */
/* ------------------------------------------------------------------ */

/* "Blank" below means the C locale's white space: blank, tab, newline,
 * vertical tab, form feed, carriage return.  Copies read no further than
 * n bytes of src (which need not be terminated) and stop at a zero byte;
 * src 0 copies nothing. */
LG_API char *sncopy(char *dst, const char *src, long n);   /* width n, blank-padded, unterminated */
LG_API char *szcopy(char *dst, const char *src, long n);   /* at most n chars, terminated (n + 1 bytes) */
LG_API char *copystrip(char *dst, const char *src, long n);/* at most n, trailing blanks dropped, terminated */
LG_API char *strtrim(char *s);                  /* blanks at both ends removed in place; returns s */
LG_API int blank(const char *s);                /* nonzero: NULL, empty or all blanks */
LG_API int whitespace(const char *s);           /* same test as blank */
LG_API const char *okstr(const char *s);        /* s, or "(null)" */
LG_API char *strconcat(const char *a, ...) LG_SENTINEL;   /* new text of the parts, ended by NULL */
/* Extended regular expression re searched in s, the compiled pattern kept
 * in *hook for the next call with the same re (a different re is compiled
 * into the same hook; hook 0 compiles for this call only).  1 found (with
 * *start and *len of the leftmost-longest match when given), 0 not found,
 * -1 bad pattern ("'RE' failed to compile: " and the system's explanation
 * registered).  s 0 counts as "". */
LG_API int strcontains(const char *s, const char *re, Hook **hook, int *start, int *len);
/* As strcontains, but the whole of s must match: 1, 0 or -1. */
LG_API int strmatches(const char *s, const char *re, Hook **hook);
/* Every match of re in s replaced by repl into buf (1024 bytes, the result
 * cut to 1023 characters); returns buf.  In repl, & is the match, \0..\9
 * the groups (a group that took no part is empty), \& and \\ a plain & and
 * \.  An empty match right after a match is skipped, and the character
 * after an empty match is kept ("baaac", a*, x gives "xbxcx"). */
LG_API char *patsub(const char *s, const regex_t *re, const char *repl, char *buf);
LG_API void *memdup(const void *p, size_t n);   /* a new copy of n bytes (n 0: a new empty block) */
/* strtod that ignores the locale (always "." for the decimal point), reads
 * Fortran "d" and "D" exponents, "inf" and "nan", and no hexadecimal ("0x10"
 * reads as 0, *end at the "x").  *end (when given) is s when nothing was
 * read; errno is set to ERANGE as strtod does. */
LG_API double fix_strtod(const char *s, char **end);
/* The shortest of the "%.*g" texts (precision 1 to 17) that reads back as
 * exactly d, written into buf (32 bytes) whatever the locale; of equally
 * short texts the one without an exponent ("100", not "1e+02").  "nan",
 * "inf", "-inf" for those values.  Returns buf. */
LG_API char *strdbl(double d, char *buf);
LG_API int nstrcmp(const char *a, const char *b);  /* strcmp; NULL equals NULL, sorts first */
/* Fortran texts: fixed-length n, blank-padded, unterminated (a zero byte
 * within n also ends one). */
LG_API char *newcs(const char *src, long n);       /* new text, trailing blanks dropped */
LG_API char *cs2fs(char *dst, const char *src, long n);  /* C text into a Fortran text, cut to n */
LG_API char *fs2cs(char *dst, const char *src, long n);  /* Fortran text into dst (n + 1 bytes), trailing blanks dropped */

LG_API long align_double(long n);   /* n rounded up to a multiple of 8 */
LG_API long align_long(long n);     /* the same (longs and pointers take 8 bytes) */

/* A server address split into its host and port, as bt_open_socket2 and
 * the servers that listen read it: "host", "host:port", "[v6
 * address]:port", "[v6 address]", ":port", or a bare v6 address (two
 * colons or more, no brackets: all host).  A missing host is the loopback
 * address BT_LOOPBACK_HOST.  A missing or empty port ("host", "host:",
 * "[v6 address]:") is the same thing, the default: the value of the
 * environment variable named by port_setting when it is set and not
 * empty, else BT_DEFAULT_PORT.  host and port hold BT_SERVER_SIZE bytes.
 * 0, or -1 with errno EINVAL for a malformed address (a "[" not closed,
 * anything after "]" but ":port", a part too long for its buffer). */
#define BT_SERVER_SIZE 256
#define BT_DEFAULT_PORT "7021"
#define BT_LOOPBACK_HOST "127.0.0.1"
LG_API int bt_split_address(const char *address, const char *port_setting, char *host, char *port);

/* A stream connection to a server: the connected socket, or -1 with errno
 * set.  address is read by bt_split_address (above) with port_setting;
 * the port is a number or a service name.  flags is unused (0).  server
 * and signer, when not 0, hold BT_SERVER_SIZE bytes and receive the host
 * the address names and the address connected as "host:port"; *port,
 * when port is not 0, the port connected. */
LG_API int bt_open_socket2(char *address, char *port_setting, int flags, char *server, int *port, char *signer);

/* Processors this process may run on (its affinity mask), at least 1. */
LG_API int sysncpu(void);
/* Sleeps for seconds, resuming after signals; nothing for 0, negative or NaN. */
LG_API void snooze(double seconds);

/* ------------------------------------------------------------------ */
/* Geophysics.                                                         */
/* ------------------------------------------------------------------ */

#define LG_EARTH_RADIUS_KM 6371.0

/* Great-circle distance and azimuth (from north, clockwise, in [0, 2pi))
 * from point 1 to point 2 on a sphere, all in radians.  Accurate at every
 * distance; coincident points give delta 0 and azimuth 0, antipodes delta
 * pi and some azimuth in range.  Both outputs are required. */
LG_API void dist(double lat1, double lon1, double lat2, double lon2,
                 double *delta, double *azimuth);
/* The point at distance delta and azimuth from (lat, lon), radians; lon2
 * in (-pi, pi]. */
LG_API void latlon(double lat, double lon, double delta, double azimuth,
                   double *lat2, double *lon2);
LG_API double deg2km(double degrees);  /* degrees * (pi / 180) * LG_EARTH_RADIUS_KM */
LG_API double km2deg(double km);       /* the inverse of deg2km */

/* Travel times (s) and slownesses (s/degree) in the IASP91 earth model
 * (Kennett and Engdahl, 1991), by the tau-p method on the spherical earth,
 * for a source at depth 0 to 800 km and a receiver at the surface, delta 0
 * to 180 degrees.  No ellipticity, station elevation or other correction.
 *
 * LG_NO_ARRIVAL (-1.0, never a time or slowness: both are >= 0) is the
 * answer when the phase has no arrival at that distance and depth, and for
 * delta or depth outside the ranges above or NaN; that is no failure and is
 * not registered.  An unknown or NULL phase name also gives LG_NO_ARRIVAL,
 * and registers why.
 *
 * Phases (names exact, case-sensitive): P, Pg, Pn, Pdiff, PKPab, PKPbc,
 * PKPdf (also PKIKP), PKiKP, PcP, pP, sP, PP, and S, Sg, Sn, Sdiff, SKS,
 * ScS, sS, SS.  Where a phase has several arrivals (triplications,
 * caustics), phasetime gives the earliest and phase_slowness its slowness.
 *  - Pg/Sg stay in the crust (above the Moho at 35 km): up from a crustal
 *    source or turning in the crust.  Pn/Sn bottom in the uppermost mantle,
 *    between the Moho and the 410 km discontinuity, or go up from a source
 *    there.  P/S bottom deeper in the mantle, or go up from a source at or
 *    below 410 km.  A source on a discontinuity lies below it.
 *  - Pdiff/Sdiff graze the core and reach at most 120 degrees.
 *  - pP, sP, sS, PP, SS have their mantle legs bottom anywhere between the
 *    Moho and the core.  SKS turns in the outer core.
 * pphasetime/sphasetime give the first P and the first S: the earliest of
 * Pg, Pn, P, Pdiff and the PKP branches, and of Sg, Sn, S, Sdiff (no
 * core-converted phase such as SKS, so no S beyond 120 degrees).
 *
 * The tables are built once, at the first call of any of these (about 20
 * ms), and shared by all threads. */
#define LG_NO_ARRIVAL (-1.0)
LG_API double phasetime(const char *phase, double delta, double depth);
LG_API double pphasetime(double delta, double depth);
LG_API double sphasetime(double delta, double depth);
LG_API double phase_slowness(const char *phase, double delta, double depth);
LG_API double pphase_slowness(double delta, double depth);
LG_API double sphase_slowness(double delta, double depth);

/* Flinn-Engdahl regions, 1995 revision (Young et al., 1996): 757
 * geographic regions in 50 seismic regions, names as published.  lat, lon
 * in degrees.  Longitude is taken into (-180, 180] (180 W is looked up as
 * 180 E); the signs pick the quadrant, 0 and -0.0 counting as north and
 * east; both are truncated to whole degrees.  Latitudes 90 and -90 are the
 * poles.  grnumber gives -1 (and registers why) for a latitude beyond +-90
 * or a NaN or infinite value.  grname/srname fill buf (136 bytes) and
 * return it; for a number outside 1..757 or 1..50 they leave buf empty and
 * register why.  srnumber gives -1 for a geographic region outside 1..757. */
LG_API int grnumber(double lat, double lon);
LG_API char *grname(int n, char *buf);
LG_API int srnumber(int grn);
LG_API char *srname(int n, char *buf);

#ifdef __cplusplus
}
#endif

#endif /* LG_HOST_H */
