// What the host service files share with each other and with db/ (the one
// private host header db/ includes): allocation that ends the process when
// memory runs out, with the library's message naming what was allocated,
// compiling a parameter-file text that comes with its length, and the text
// helpers whose results have no fixed room (substitution, paths).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <regex.h>

#include "lg/host.h"
// Path texts of any length (split_path, absolute_path), for db/ too.
#include "p_path.h"

// malloc/calloc/realloc/strdup that never return NULL: on failure the
// process ends with the "Out of memory" message for `what`.
#define lg_malloc(n, what) ::lg_host::checked_malloc((n), __FILE__, __LINE__, __func__, (what))
#define lg_calloc(k, n, what) ::lg_host::checked_calloc((k), (n), __FILE__, __LINE__, __func__, (what))
#define lg_realloc(p, n, what) ::lg_host::checked_realloc((p), (n), __FILE__, __LINE__, __func__, (what))
#define lg_strdup(s, what) ::lg_host::checked_strdup((s), __FILE__, __LINE__, __func__, (what))

namespace lg_host {

void *checked_malloc(size_t n, const char *file, int line, const char *func, const char *what);
void *checked_calloc(size_t k, size_t n, const char *file, int line, const char *func, const char *what);
void *checked_realloc(void *p, size_t n, const char *file, int line, const char *func, const char *what);
char *checked_strdup(const char *s, const char *file, int line, const char *func, const char *what);

// pfcompile for the n bytes at text, for readers that must not stop at a
// NUL byte (the database descriptor): a NUL byte among them is a syntax
// error, where pfcompile would stop at it.  Same results as pfcompile.
int pf_compile_bytes(const char *text, size_t n, Pf **pf);

// What patsub makes of s, whole: every match of re replaced by repl (the
// same rules).  The substitution stops once the text is `enough` long,
// what is left of s appended unchanged (patsub, which keeps 1023
// characters, asks for no more than it keeps); the default is all of it.
std::string substituted(const char *s, const regex_t *re, const char *repl, size_t enough = SIZE_MAX);

// bt_open_socket2 (no signer) whose tries to connect all end within
// seconds (none for 0 or less): -1 with errno ETIMEDOUT when they don't.
int open_socket_within(char *address, char *port_setting, double seconds, char *server, int *port);

}  // namespace lg_host
