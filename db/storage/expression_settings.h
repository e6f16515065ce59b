// The setting dbset keeps for the expression compiler: whether expressions
// of this process may reach outside the database, running programs
// ([ ... ] and [| ... ]) and reading files (@FILE).  A program that compiles
// expressions written by others switches both off.
#pragma once

namespace lg_storage {

// Set by dbset(dbEXPR_NO_EXTERNAL); read by the expression scanner and
// parser.  Safe from several threads.
void set_external_access(bool allowed);
bool external_access_allowed();

}  // namespace lg_storage
