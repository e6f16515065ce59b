// Stand-in for the saved-view fallback of name lookup until the views
// subsystem can read saved views (it then supplies db_lookup_saved_view and
// this file goes).  Without a reader no saved view can be found, so every
// name that is not a relation is answered "no such table".
#include "saved_view_lookup.h"

extern "C" {

int db_lookup_saved_view(Database *, char *, Dbptr *) { return dbINVALID; }

}  // extern "C"
