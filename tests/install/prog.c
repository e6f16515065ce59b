/* Built against an installed liblg with pkg-config alone: renders a time,
 * then opens a database that has no descriptor, which must find the
 * installed css3.0 schema with no environment set.  The database is left
 * open for the library's unload hook, which says so on standard error. */
#include <lg/db.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    char *t = strtime(0.5);
    int ok = t && t[0] == '1' && t[1] == '9';
    Dbptr db;
    long size = 0;
    int answer;
    printf("lg %s, epoch 0.5 is %s\n", lg_version(), t ? t : "(null)");
    free(t);
    if (argc < 2 || dbopen(argv[1], "r", &db) != 0) {
        elog_print(stderr, 0);
        return 1;
    }
    db = dblookup(db, 0, "site", 0, 0);
    answer = db.table < 0 ? dbINVALID : dbquery(db, dbRECORD_SIZE, &size);
    if (answer != 156) ok = 0;
    printf("site records are %d bytes\n", answer);
    db_noisy_fini = 1;
    return ok ? 0 : 1;
}
