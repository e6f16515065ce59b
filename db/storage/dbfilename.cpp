// dbfilename: the external file of a record through its plain "dir" and
// "dfile" fields.
#include "p_db.h"

extern "C" {

int dbfilename(Dbptr db, char *filename) { return dbextfile(db, nullptr, filename); }

}  // extern "C"
