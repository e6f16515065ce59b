/*
 * lg/api.h -- LG_API, the mark on every function and object that liblg
 * exports.  <lg/db.h> and <lg/host.h> include it; programs need not.
 */
#ifndef LG_API_H
#define LG_API_H

/* The library is compiled with hidden visibility, so a declaration without
 * this mark stays inside liblg.so and cannot clash with a program's own
 * names.  In a program the mark restates the default and changes nothing. */
#if defined(__GNUC__)
#define LG_API __attribute__((visibility("default")))
#else
#define LG_API
#endif

#endif /* LG_API_H */
