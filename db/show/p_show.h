// What the structure printers share: the text of a member that may be
// absent, and the test for a member that is there.
#pragma once

#include "p_db.h"

namespace lg_show {

// A text member holds something worth printing: set, not the shared empty
// text, not empty.
inline bool present(const char *s) { return s && s != db_nullstr && *s; }

// The lines of a schema's summary from its id to the number of open
// databases that use it.
void show_schema_counts(const Schema *schema);

}  // namespace lg_show
