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

Tbl *newtbl(long n);                      /* empty pointer list, room for n */
/* A record list of records of `size` bytes with room for n.  The first,
 * third and fourth arguments exist for callers written against older
 * forms of this call and must be 0, 1, 0. */
Tbl *inittbl(void *unused, long n, int records, void *unused2, long size);

/* Pointer lists: the entry; record lists: the record's address.
 * 0 when i is outside the list. */
void *gettbl(Tbl *t, long i);
/* The address of record i of a record list (0 outside the list). */
void *addrtbl(Tbl *t, long i);
/* Stores v at i, growing the list with zero entries up to i; i == -1
 * appends.  Record lists copy the record at v.  Returns the index used. */
long settbl(Tbl *t, long i, void *v);
long pushtbl(Tbl *t, void *v);            /* append; returns the new count */
void *poptbl(Tbl *t);                     /* remove the last; 0 when empty */
void *shifttbl(Tbl *t);                   /* remove the first; 0 when empty */
long unshifttbl(Tbl *t, void *v);         /* insert at 0; returns the count */
long instbl(Tbl *t, long i, void *v);     /* insert before i (i == count appends) */
void *deltbl(Tbl *t, long i);             /* remove i, return it (pointer lists) */
Tbl *cattbl(Tbl *a, Tbl *b);              /* append b's entries to a; returns a */
/* A new list with the same entries; copy, when given, copies each one. */
Tbl *duptbl(Tbl *t, void *(*copy)(void *));
/* fn(entry, arg) for each entry in order; returns the number visited. */
long applytbl(Tbl *t, void (*fn)(void *, void *), void *arg);
void clrtbl(Tbl *t, void (*free_entry)(void *));   /* empty the list */
void freetbl(Tbl *t, void (*free_entry)(void *));  /* release it (NULL ok) */
/* A new list of the given texts (not copied), ended by a NULL argument. */
Tbl *strtbl(char *s, ...) LG_SENTINEL;
/* Cuts s in place at every c (runs of c count once when c is a blank)
 * and returns a new list of the pieces, which point into s. */
Tbl *split(char *s, int c);
/* A new text of the entries (texts) joined with sep. */
char *jointbl(Tbl *t, const char *sep);

/* Writes a record list and a label to path in one file (the format is
 * described in docs/file-formats.md).  0 on success, -1 on failure. */
int savetbl(Tbl *list, const char *path, const char *label);
/* Reads back a file written by savetbl: a new record list, with the label
 * as a new text in *label when label is given.  flags is 1.  NULL, with a
 * registered message, for a missing, truncated, damaged or foreign file. */
Tbl *readtbl(const char *path, char **label, int flags);

/* Sorts n records of `size` bytes at base; compare(private, a, b). */
void btsort(void *base, long n, long size, void *priv,
            int (*compare)(void *priv, const void *a, const void *b));
/* Bisects n sorted records at base for key; compare(key, record, private).
 * > 0 when found, with first..last the stretch of equal records (with
 * unique set, one found record suffices: first == last).  0 when absent,
 * with first the insertion place and last = first - 1. */
int ssearch(const void *key, long keysize, const void *base, long n, int unique,
            int (*compare)(const void *key, const void *record, void *priv),
            void *priv, long *first, long *last);

/* ------------------------------------------------------------------ */
/* Arr: map from text to pointer, kept in key order.                   */
/* ------------------------------------------------------------------ */

typedef struct Arr Arr;

Arr *newarr(int (*compare)(const char *, const char *)); /* 0: strcmp */
void *setarr(Arr *a, const char *key, void *value);  /* returns the value replaced, or 0 */
void *getarr(Arr *a, const char *key);               /* 0 when absent */
void *delarr(Arr *a, const char *key);               /* removes; returns the value, or 0 */
long cntarr(Arr *a);                                 /* number of keys */
Tbl *keysarr(Arr *a);    /* new list of the keys in order (texts owned by a) */
Tbl *valsarr(Arr *a);    /* new list of the values in key order */
void applyarr(Arr *a, void (*fn)(const char *key, void *value, void *arg), void *arg);
void freearr(Arr *a, void (*free_value)(void *));

/* ------------------------------------------------------------------ */
/* Stbl: sorted set of pointers under a caller's comparison.           */
/* ------------------------------------------------------------------ */

typedef struct Stbl Stbl;

Stbl *newstbl(int (*compare)(const void *a, const void *b));
void *addstbl(Stbl *s, void *v);  /* the equal member already present, else v (added) */
void *getstbl(Stbl *s, void *v);  /* the equal member, or 0 */
long maxstbl(Stbl *s);            /* number of members */
Tbl *tblstbl(Stbl *s);            /* new list of the members in order */
void freestbl(Stbl *s, void (*free_member)(void *));

/* ------------------------------------------------------------------ */
/* Text builder: a growing text held through a void * (start it 0).    */
/* ------------------------------------------------------------------ */

void pushstr(void **b, const char *s);
void pushstrc(void **b, int c);
void pushstrn(void **b, const char *s, long n);
/* Hands over the text built so far (a new text; "" when nothing was
 * pushed) when flag is 1 and releases the builder; flag 0 only releases. */
char *popstr(void **b, int flag);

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

Hook *new_hook(void (*free_p)(void *));
void free_hook(Hook **h);      /* releases *h (and its p) and sets *h to 0 */

/* ------------------------------------------------------------------ */
/* Error log.  Messages are registered per process (all threads share  */
/* one register) and kept until read or cleared.                       */
/* ------------------------------------------------------------------ */

/* Registers a message; flag 1 adds the text of the current errno. */
void elog_log(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
/* Report at once on standard error ("PROGRAM: message"); the register
 * is left as it is. */
void elog_complain(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
void elog_notify(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
/* Report and end the process (exit status 1). */
void elog_die(int flag, const char *fmt, ...) LG_PRINTF(2, 3) LG_NORETURN;
/* Report an internal fault (a state that should not arise) and go on. */
void elog_fault(int flag, const char *fmt, ...) LG_PRINTF(2, 3);
void elog_clear_register(int flag);   /* discard the register; flag 1 prints it first */
int elog_mark(void);                  /* the current position in the register */
/* Discards what was registered after mark (flag 1 prints it first). */
void elog_flush(int flag, int mark);
/* A new text of the last n registered messages (all when n is 0),
 * oldest first, each ended by a newline (added when it has none); ""
 * when nothing is registered.  A message registered with flag 1 carries
 * the system error's text after it: ": TEXT", or "\tTEXT\n" on a line of
 * its own when the message ends in a newline.  The register keeps the
 * newest 1000 messages. */
char *elog_string(int n);
/* Writes the last n registered messages (all when n is 0) to f. */
void elog_print(FILE *f, int n);
/* Number of messages in the register. */
int elog_count(void);

/* Ends the process with the library's allocation message. */
void elog_out_of_memory(const char *file, int line, const char *function,
                        unsigned long bytes, const char *what) LG_NORETURN;

/* ------------------------------------------------------------------ */
/* Parameter files: "key value" lines, &Literal{ } blocks, &Tbl{ } and */
/* &Arr{ } nesting, # comments (syntax in docs/parameter-files.md).    */
/* ------------------------------------------------------------------ */

typedef struct Pf Pf;

enum { PFSTRING = 1, PFTBL = 2, PFARR = 3 };

/* Compiles text into a new *pf; 0 on success, nonzero (with a message
 * naming the line) on a syntax error, *pf then NULL. */
int pfcompile(const char *text, Pf **pf);
/* The text value of key (owned by pf), or 0 when absent or not a text. */
char *pfget_string(Pf *pf, const char *key);
/* The nested value of key; 0 when absent.  *type gets PFSTRING, PFTBL or PFARR. */
Pf *pfget(Pf *pf, const char *key, int *type);
int pftype(Pf *pf);                   /* PFSTRING, PFTBL or PFARR */
long pfcount(Pf *pf);                 /* entries of a &Tbl or keys of an &Arr */
Pf *pfindex(Pf *pf, long i);          /* entry i of a &Tbl, or 0 */
const char *pfkey(Pf *pf, long i);    /* key i (in file order) of an &Arr, or 0 */
const char *pfstring(Pf *pf);         /* the text of a PFSTRING value, or 0 */
void pffree(Pf *pf);

/* A new text with $NAME and ${NAME} replaced by the environment's values
 * (unset names by nothing) and a leading ~ by $HOME. */
char *expand_env(const char *s);

/* ------------------------------------------------------------------ */
/* Time.                                                               */
/* ------------------------------------------------------------------ */

/* The time a text names (forms in docs/time.md); +infinity, with a
 * registered message, when it names none. */
double str2epoch(const char *s);
/* As str2epoch; 0 and the time in *t, or -1 with a registered message. */
int zstr2epoch(const char *s, double *t);
/* Nonzero (and the time in *t, when given) when s reads as a time. */
int is_epoch_string(const char *s, double *t);
/* New text of t rendered with fmt (strftime codes, plus %s for the
 * milliseconds), in UTC or in the named time zone. */
char *epoch2str(double t, const char *fmt);
char *zepoch2str(double t, const char *fmt, const char *zone);
char *strtime(double t);      /* "2001-01-01 12:00:00.500" */
char *strdate(double t);      /* "2001-01-01" */
char *strydtime(double t);    /* "2001-01-01 (001) 12:00:00.500" */
char *strtdelta(double dt);   /* a duration: "1 day 2:03:04.500" */
double std_now(void);         /* the present time */
double epoch(long yd);        /* the start of day yyyyddd */
long yearday(double t);       /* yyyyddd of t */
double h2e(long year, long doy, long hour, long minute, double second);
long mday2doy(long year, long month, long day);  /* day of the year, 1-based */

/* ------------------------------------------------------------------ */
/* Paths and files.  Path buffers are LG_PATH_MAX bytes.                */
/* ------------------------------------------------------------------ */

#define LG_PATH_MAX 4096

/* The absolute, cleaned form of path in buf; buf, or 0 on failure. */
char *abspath(const char *path, char *buf);
/* dir gets the directory part ("." when none), base the last component. */
void dirbase(const char *path, char *dir, char *base);
/* As dirbase, and suffix (when given) gets the text after the base name's
 * last "." which is then cut from base. */
void parsepath(const char *path, char *dir, char *base, char *suffix);
/* New text of the given parts joined with "/", ended by a NULL argument. */
char *concatpaths(const char *a, ...) LG_SENTINEL;
/* out gets path without empty and "." components and, with flag 1,
 * without "name/.." pairs; returns out. */
char *cleanpath(const char *path, int flag, char *out);
/* out gets the path of `to` relative to the directory `from`; returns out. */
char *relpath(const char *from, const char *to, char *out);
/* A new sorted list of new texts: the names in dir, without "." and "..";
 * flag 1 also leaves out names beginning with ".".  0 when dir can't be read. */
Tbl *dirfiles(const char *dir, int flag);
/* The data directories: the installed share/lg of this library and, for a
 * library in its build tree, the source tree's top. */
Tbl *datadirs(void);
/* A new text with the first path found for name: along the directories of
 * the environment variable env when it is set (base name of name), else
 * in the data directories (name as given).  0 when none. */
char *datafile(const char *env, const char *name);
/* Every match, in order, as a new list of new texts: along $env when set,
 * else subdir/name in each data directory.  flags: 1 regular files,
 * 2 directories, 3 either. */
Tbl *datasearch(const char *env, const char *subdir, const char *name, int flags);
int is_dir(const char *path);
int is_file(const char *path);      /* a regular file */
int is_present(const char *path);   /* anything at all */
int is_nfs(const char *path);       /* 1 on a network file system, 0 else, -1 error */
/* *text gets the whole file as a terminated text, *size its length;
 * 0, or -1 with a registered message.  unmapfile releases it. */
int mapfile(const char *path, char **text, size_t *size);
void unmapfile(char *text, size_t size);
int restat(const char *path, struct stat *st);   /* stat, retried on EINTR */
int reopen(const char *path, int flags, mode_t mode);
int reclose(int fd);
ssize_t rewrite(int fd, const void *buf, size_t n);  /* writes all n unless an error */
off_t relseek(int fd, off_t offset, int whence);

/* ------------------------------------------------------------------ */
/* Text.                                                               */
/* ------------------------------------------------------------------ */

char *sncopy(char *dst, const char *src, long n);   /* width n, blank-padded, unterminated */
char *szcopy(char *dst, const char *src, long n);   /* at most n chars, terminated */
char *copystrip(char *dst, const char *src, long n);/* at most n, trailing blanks dropped */
char *strtrim(char *s);                  /* blanks at both ends removed in place */
int blank(const char *s);                /* nonzero: NULL, empty or all white space */
int whitespace(const char *s);           /* same test as blank */
const char *okstr(const char *s);        /* s, or "(null)" */
char *strconcat(const char *a, ...) LG_SENTINEL;   /* new text */
/* Extended regular expression re searched in s, the compiled pattern kept
 * in *hook for the next call with the same re.  1 found (with *start and
 * *len of the match when given), 0 not found, -1 bad pattern (registered). */
int strcontains(const char *s, const char *re, Hook **hook, int *start, int *len);
/* As strcontains, but the whole of s must match. */
int strmatches(const char *s, const char *re, Hook **hook);
/* Every match of re in s replaced by repl (& the match, \1..\9 groups)
 * into buf (1024 bytes, the result cut to fit); returns buf. */
char *patsub(const char *s, const regex_t *re, const char *repl, char *buf);
void *memdup(const void *p, size_t n);
/* strtod that ignores the locale (always "." for the decimal point),
 * reads Fortran "d" exponents and no hexadecimal. */
double fix_strtod(const char *s, char **end);
/* The shortest text that reads back as d, written into buf (32 bytes). */
char *strdbl(double d, char *buf);
int nstrcmp(const char *a, const char *b);  /* strcmp; NULL equals NULL, sorts first */
/* Fortran texts: fixed-length, blank-padded, unterminated. */
char *newcs(const char *src, long n);       /* new text, trailing blanks dropped */
char *cs2fs(char *dst, const char *src, long n);  /* C text into a Fortran text */
char *fs2cs(char *dst, const char *src, long n);  /* Fortran text into dst (n + 1 bytes) */

long align_double(long n);   /* n rounded up to a multiple of 8 */
long align_long(long n);

int sysncpu(void);            /* processors available to this process */
void snooze(double seconds);  /* sleeps, resuming after signals */

/* ------------------------------------------------------------------ */
/* Geophysics.                                                         */
/* ------------------------------------------------------------------ */

#define LG_EARTH_RADIUS_KM 6371.0

/* Great-circle distance and azimuth (from north, clockwise) from point 1
 * to point 2 on a sphere, all in radians. */
void dist(double lat1, double lon1, double lat2, double lon2,
          double *delta, double *azimuth);
/* The point at distance delta and azimuth from (lat, lon), radians. */
void latlon(double lat, double lon, double delta, double azimuth,
            double *lat2, double *lon2);
double deg2km(double degrees);
double km2deg(double km);

/* Travel times (s) and slownesses (s/degree), delta in degrees, depth in
 * km.  A phase with no arrival at that distance and depth gives
 * LG_NO_ARRIVAL. */
#define LG_NO_ARRIVAL (-1.0)
double phasetime(const char *phase, double delta, double depth);
double pphasetime(double delta, double depth);
double sphasetime(double delta, double depth);
double phase_slowness(const char *phase, double delta, double depth);
double pphase_slowness(double delta, double depth);
double sphase_slowness(double delta, double depth);

/* Flinn-Engdahl regions; lat, lon in degrees; name buffers of 136 bytes. */
int grnumber(double lat, double lon);
char *grname(int n, char *buf);
int srnumber(int grn);
char *srname(int n, char *buf);

#ifdef __cplusplus
}
#endif

#endif /* LG_HOST_H */
