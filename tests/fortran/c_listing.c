/*
 * The C side of the Fortran programs' comparisons: the same records,
 * expressions, views and answers through the C calls, printed in the
 * layout the Fortran programs use.  Usage: c_listing MODE (in a directory
 * holding the demo database "demo").
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <lg/db.h>

/* Each mode opens the demo database read-only, points at a table or builds a view, and prints one
   line per answer on standard output. The mode functions return the exit status that main passes
   on, and only sites can report a failed read, by returning 1. A database that cannot be opened
   ends the program here with status 1, after the registered messages go to standard error, so
   callers get an open pointer without testing it. Loops over rows take their bound from count_of
   and step the record member of their own Dbptr copy. */
static Dbptr open_demo(char *mode) {
    Dbptr db;
    if (dbopen("demo", mode, &db) != 0) {
        elog_print(stderr, 0);
        exit(1);
    }
    return db;
}

static long count_of(Dbptr db) {
    long n = 0;
    dbquery(db, dbRECORD_COUNT, &n);
    return n;
}

static int sites(void) {
    Dbptr db = dblookup(open_demo("r"), 0, "site", 0, 0);
    long n = count_of(db);
    for (db.record = 0; db.record < n; db.record++) {
        /* Six characters of the station and the terminating zero; the column below is padded to
           the same six. */
        char sta[7];
        double lat, lon;
        if (dbgetv(db, 0, "sta", sta, "lat", &lat, "lon", &lon, NULL) != 0) return 1;
        printf("%-6s %9.4f %9.4f\n", sta, lat, lon);
    }
    return 0;
}

/* The expressions of the Fortran program, one of each result type, on the
 * first origin. */
static int expressions(void) {
    static const char *const texts[] = {"lat > 0", "orid + 1", "lat * 2", "time + 60", "jdate", "auth . \"x\""};
    Dbptr db = dblookup(open_demo("r"), 0, "origin", 0, 0);
    db.record = 0;
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; i++) {
        Expression *tree = 0;
        /* The requested type is 0, so the expression keeps its own type, and the returned code has
           to choose the variable for the result. */
        int type = dbex_compile(db, (char *)texts[i], &tree, 0);
        if (type == dbBOOLEAN || type == dbINTEGER || type == dbYEARDAY) {
            long v = 0;
            /* dbex_eval stores through an untyped address, so the variable must match the type: a
               long here, a double for reals and times, a char pointer for strings. */
            dbex_eval(db, tree, 0, &v);
            printf("%-20s %2d %12ld\n", texts[i], type, v);
        } else if (type == dbREAL || type == dbTIME) {
            double v = 0;
            dbex_eval(db, tree, 0, &v);
            printf("%-20s %2d %20.5f\n", texts[i], type, v);
        } else {
            char *v = 0;
            dbex_eval(db, tree, 0, &v);
            printf("%-20s %2d %-20s\n", texts[i], type, v);
            /* A string result belongs to the caller, unlike the numbers, which are stored in
               place. */
            free(v);
        }
        dbex_free(tree);
    }
    return 0;
}

static int views(void) {
    Dbptr db = open_demo("r");
    Dbptr origin = dblookup(db, 0, "origin", 0, 0);
    Dbptr assoc = dblookup(db, 0, "assoc", 0, 0);
    /* No join keys are given, so the library infers them from the two tables. */
    Dbptr joined = dbjoin(origin, assoc, 0, 0, 0, 0, "oa");
    printf("joined %ld\n", count_of(joined));
    Dbptr subset = dbsubset(joined, "timeres > 0", 0);
    printf("subset %ld\n", count_of(subset));
    Tbl *keys = 0;
    dbquery(origin, dbPRIMARY_KEY, &keys);
    Dbptr sorted = dbsort(subset, keys, 0, 0);
    long n = count_of(sorted);
    printf("sorted %ld\n", n);
    /* Five rows at most are printed, records 0 to 4, while the count above covers the whole view. */
    for (sorted.record = 0; sorted.record < n && sorted.record < 5; sorted.record++) {
        long orid;
        char sta[7];
        double lat;
        dbgetv(sorted, 0, "orid", &orid, "lat", &lat, "assoc.sta", sta, NULL);
        printf("%8ld %9.4f %-6s\n", orid, lat, sta);
    }
    Tbl *k1 = 0, *k2 = 0;
    /* The same join again, but the addresses of two null lists are passed, so the keys it used
       come back in k1 and k2 and are freed here. */
    Dbptr filled = dbjoin(origin, assoc, &k1, &k2, 0, 0, 0);
    printf("joined with keys returned %ld\n", count_of(filled));
    freetbl(k1, 0);
    freetbl(k2, 0);
    printf("tables with orid %ld\n", dbtables(db, "orid")->count);
    return 0;
}

static int queries(void) {
    Dbptr site = dblookup(open_demo("r"), 0, "site", 0, 0);
    long n = 0, type = 0, size = 0;
    char *name = 0;
    Tbl *keys = 0;
    dbquery(site, dbRECORD_COUNT, &n);
    dbquery(site, dbTABLE_NAME, &name);
    dbquery(site, dbPRIMARY_KEY, &keys);
    printf("records %ld\n", n);
    /* The brackets make the blank padding to 20 columns visible in the listing. */
    printf("[%-20s]\n", name);
    printf("primary key list %s\n", keys ? "given" : "absent");
    /* Looking up a field from the site pointer keeps its table, so the type and size queries below
       concern site's sta. */
    Dbptr sta = dblookup(site, 0, 0, "sta", 0);
    dbquery(sta, dbFIELD_TYPE, &type);
    dbquery(sta, dbFIELD_SIZE, &size);
    printf("sta type %ld size %ld\n", type, size);
    return 0;
}

/* What the example program prints. */
static int origins(void) {
    Dbptr db = dblookup(open_demo("r"), 0, "origin", 0, 0);
    long n = count_of(db);
    for (db.record = 0; db.record < n; db.record++) {
        long orid;
        double lat, lon, depth;
        char *when = 0;
        dbgetv(db, 0, "orid", &orid, "lat", &lat, "lon", &lon, "depth", &depth, NULL);
        /* The time is formatted by an expression evaluated on the current record; the string is
           new for each row and is freed after printing. */
        dbex_evalstr(db, "strtime(time)", dbSTRING, &when);
        printf("%6ld %-23s %9.4f %9.4f %7.2f\n", orid, when, lat, lon, depth);
        free(when);
    }
    return 0;
}

int main(int argc, char **argv) {
    /* Status 2 marks a wrong call, either a bad argument count or an unknown mode, apart from the
       1 of a failed run. */
    if (argc != 2) return 2;
    if (strcmp(argv[1], "sites") == 0) return sites();
    if (strcmp(argv[1], "expressions") == 0) return expressions();
    if (strcmp(argv[1], "views") == 0) return views();
    if (strcmp(argv[1], "queries") == 0) return queries();
    if (strcmp(argv[1], "origins") == 0) return origins();
    return 2;
}
