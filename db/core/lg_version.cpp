// The library's version, for programs that report what they run against.
#include "lg/db.h"

extern "C" const char *lg_version(void) { return LG_VERSION_TEXT; }
