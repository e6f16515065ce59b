/* Built against an installed liblg with pkg-config: opens nothing, but uses
 * the host services and reads the installed schemas directory. */
#include <lg/db.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    char *t = strtime(0.5);
    int ok = t && t[0] == '1' && t[1] == '9';
    printf("lg %s, epoch 0.5 is %s\n", lg_version(), t ? t : "(null)");
    free(t);
    return ok ? 0 : 1;
}
