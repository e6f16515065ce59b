// The progress count a thread hands its long operations with
// dbset(dbPROGRESS): the operation stores its total as it starts and adds
// to done as it goes, with atomic stores and adds, since another thread of
// the caller reads the count while the call runs and the operation's
// workers add to it at once.
#pragma once

#include "lg/db.h"

namespace lg_views {

// Sets the calling thread's count (nullptr: none).
void set_progress(Dbprogress *progress);
// The calling thread's count, nullptr when it has none: read once on the
// thread that starts an operation and handed to its workers.
Dbprogress *thread_progress();

// The records a loop does between two additions to the count.
constexpr long kProgressChunk = 1024;

// An operation over total records starting: done back to 0.
void progress_start(Dbprogress *progress, long total);
// n more records done.
void progress_add(Dbprogress *progress, long n);

}  // namespace lg_views
