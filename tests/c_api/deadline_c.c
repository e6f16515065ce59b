/* dbset(dbDEADLINE) from C: a subset started past its thread's deadline
 * gives up with its message and leaves no view, on a table (the scan
 * program's path) and on a view (the evaluator's path), and so does a
 * join (the other operators: tests/views/deadline_test.cpp); cleared, or far
 * off, it bounds nothing; and it belongs to the thread that set it.
 * Usage: c_api_deadline DATABASE (the demo, opened read-only). */
#include <lg/db.h>
#include <lg/host.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        failures++;
        printf("FAILED: %s\n", what);
    }
}

static long count_of(Dbptr t) {
    long n = -1;
    dbquery(t, dbRECORD_COUNT, &n);
    return n;
}

static long table_slots(Dbptr db) {
    long n = -1;
    dbquery(db, dbTABLE_COUNT, &n);
    return n;
}

static void pass_deadline(void) {
    double soon = 1e-9;
    struct timespec pause = {0, 2000000};
    dbset(dbinvalid(), dbDEADLINE, &soon);
    nanosleep(&pause, NULL);
}

struct other {
    Dbptr table;
    long kept;
};

/* A thread of its own: no deadline, whatever the main thread set. */
static void *subset_elsewhere(void *p) {
    struct other *o = (struct other *)p;
    Dbptr v = dbsubset(o->table, "mb > 4", NULL);
    o->kept = v.table < 0 ? -1 : count_of(v);
    if (v.table >= 0) dbfree(v);
    return NULL;
}

int main(int argc, char **argv) {
    Dbptr db, origin, joined, v;
    long kept, slots, freed;
    char *message;
    double far = 3600, none = 0;
    struct other o;
    pthread_t thread;

    if (argc != 2 || dbopen(argv[1], "r", &db) != 0) {
        printf("usage: c_api_deadline DATABASE (it must open)\n");
        return 2;
    }
    origin = dblookup(db, NULL, "origin", NULL, NULL);
    v = dbsubset(origin, "mb > 4", NULL);
    kept = count_of(v);
    freed = v.table;
    dbfree(v);
    expect(kept > 0 && kept < count_of(origin), "the subset keeps some origins");
    joined = dbjoin(origin, dblookup(db, NULL, "assoc", NULL, NULL), NULL, NULL, 0, NULL, NULL);
    expect(joined.table >= 0, "origin joins assoc");
    /* The join took the freed place; the next view gets a new one. */
    v = dbsubset(origin, "mb > 4", NULL);
    freed = v.table;
    dbfree(v);
    slots = table_slots(db);

    /* Past the deadline: on a table, then on a view. */
    pass_deadline();
    elog_clear_register(0);
    v = dbsubset(origin, "mb > 4", NULL);
    expect(v.table < 0, "a subset of a table past the deadline fails");
    message = elog_string(0);
    expect(strstr(message, "dbsubset 'mb > 4' cut off: its deadline (dbDEADLINE) passed") != NULL,
           "it says it was cut off");
    expect(strstr(message, "failed evaluating") == NULL, "and not that the expression failed");
    free(message);
    elog_clear_register(0);
    v = dbsubset(joined, "strlen(sta) > 0", NULL);
    expect(v.table < 0, "a subset of a view past the deadline fails");
    message = elog_string(0);
    expect(strstr(message, "cut off") != NULL, "it says so too");
    free(message);
    elog_clear_register(0);
    v = dbjoin(origin, dblookup(db, NULL, "assoc", NULL, NULL), NULL, NULL, 0, NULL, NULL);
    expect(v.table < 0, "a join past the deadline fails");
    message = elog_string(0);
    expect(strstr(message, "dbjoin origin with assoc cut off: its deadline (dbDEADLINE) passed") != NULL,
           "it names the join");
    free(message);
    elog_clear_register(0);
    /* A freed view's place goes to the next view: the next one made here
     * takes the place of the one freed before, none of the cut-off calls
     * having kept it. */
    dbset(dbinvalid(), dbDEADLINE, NULL);
    v = dbsubset(origin, "mb > 4", NULL);
    expect(v.table == freed && table_slots(db) == slots, "no view is left by a subset cut off");
    dbfree(v);

    /* Another thread goes by its own deadline: none. */
    o.table = origin;
    o.kept = -2;
    pthread_create(&thread, NULL, subset_elsewhere, &o);
    pthread_join(thread, NULL);
    expect(o.kept == kept, "another thread's subset is not bounded by this thread's deadline");

    /* Far off, or cleared: the subset is whole. */
    dbset(dbinvalid(), dbDEADLINE, &far);
    v = dbsubset(origin, "mb > 4", NULL);
    expect(v.table >= 0 && count_of(v) == kept, "a far deadline bounds nothing");
    if (v.table >= 0) dbfree(v);
    pass_deadline();
    dbset(dbinvalid(), dbDEADLINE, NULL);
    v = dbsubset(origin, "mb > 4", NULL);
    expect(v.table >= 0 && count_of(v) == kept, "NULL clears the deadline");
    if (v.table >= 0) dbfree(v);
    pass_deadline();
    dbset(dbinvalid(), dbDEADLINE, &none);
    v = dbsubset(origin, "mb > 4", NULL);
    expect(v.table >= 0 && count_of(v) == kept, "0 clears it too");
    if (v.table >= 0) dbfree(v);

    dbclose(db);
    printf("dbDEADLINE from C: %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
