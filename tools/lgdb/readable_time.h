// Times as lgdb show prints them readably: the text strtime gives,
// appended to a buffer without strtime's allocation and formatting of
// each field, for listings of millions of times.
#pragma once

#include <string>

namespace lgdb {

// strtime(t)'s text appended to out ("2024-01-01 00:52:06.869": the time
// rounded once to the millisecond).  The date of a day is strtime's own,
// made once and kept per thread for the last day seen; the time of day
// is written here.  Times far from the present (and those strtime shows
// as a number) are strtime's whole.
void append_readable_time(double t, std::string &out);

// The same for a time stored as text, n bytes of it, read as strtod reads
// it: false, with out unchanged, when the text is not a plain decimal
// (digits, a point and at most five more, a minus sign before) whose
// rounding to the millisecond is plain, and strtod must read it.  A
// listing's time fields are such texts: they are shown without a
// conversion to double.
bool append_readable_time_text(const char *text, size_t n, std::string &out);

}  // namespace lgdb
