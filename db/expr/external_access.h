// Whether expressions of this process may reach outside the database: run
// programs ([ ... ] and [| ... ]) and read files (@FILE).  A program that
// compiles expressions written by others switches both off with dbset.
#pragma once

namespace lg_expr {

// Set by dbset(dbEXPR_NO_EXTERNAL); read by the scanner and the parser.
// Safe from several threads.
void set_external_access(bool allowed);
bool external_access_allowed();

// The reason a refused construct gives: "running a program" or "reading
// the file NAME".
extern const char *const kExternalRefused;

}  // namespace lg_expr
