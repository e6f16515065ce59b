/* A C program against the public headers: it must compile as C99 and link
 * with liblg alone, and the few calls it makes must behave. */
#include <lg/db.h>
#include <lg/host.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    Dbptr db;
    Tbl *t = newtbl(2);
    char *joined;
    int failures = 0;

    db.database = dbINVALID;
    db.table = dbALL;
    db.field = dbALL;
    db.record = dbALL;
    if (db.database != -102 || db.table != -501) failures++;

    pushtbl(t, "a");
    pushtbl(t, "b");
    joined = jointbl(t, ",");
    if (maxtbl(t) != 2 || strcmp(joined, "a,b") != 0) failures++;
    free(joined);
    freetbl(t, 0);

    elog_log(0, "from C %d", 7);
    joined = elog_string(1);
    if (!strstr(joined, "from C 7")) failures++;
    free(joined);
    elog_clear_register(0);

    printf("liblg %s from C: %s\n", lg_version(), failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
