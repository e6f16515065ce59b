// The unload hook: closes every database still open when the library is
// unloaded or the process exits, so mapped tables reach the disk.
#include <unistd.h>

#include "p_db.h"

extern "C" {

__attribute__((destructor)) void _db_fini(void) {
    for (long id = 0; id < DB_MAX_DATABASES; id++) {
        if (Database_List[id]) dbclose(Dbptr{id, dbALL, dbALL, dbALL});
    }
    if (db_noisy_fini) {
        static const char text[] = "_fini executed\n";
        ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
    }
}

}  // extern "C"
