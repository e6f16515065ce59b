// Compiling a parameter-file text that comes with its length, for readers
// inside the library (the database descriptor) that must not stop at a NUL
// byte; the Pf record itself stays private to the parameter-file files.
#pragma once

#include <cstddef>

#include "lg/host.h"

namespace lg_host {

// pfcompile for the n bytes at text: a NUL byte among them is a syntax
// error, where pfcompile would stop at it.  Same results as pfcompile.
int pf_compile_bytes(const char *text, size_t n, Pf **pf);

}  // namespace lg_host
