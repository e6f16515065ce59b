// Work cut into numbered chunks, made on worker threads and taken in
// order on the calling thread: how show formats a long listing on several
// processors and still prints its records in order.
#pragma once

#include <functional>
#include <string>

namespace lgdb {

// Makes chunks 0 .. count-1 with make(chunk, text) (text empty at the
// call; false: the chunk failed, and the text holds what it made before
// the failure) on up to `threads` workers, and hands each to
// take(chunk, text, made) on the calling thread in chunk order, chunk i
// after chunk i-1, while at most twice as many chunks as workers wait to
// be taken.  The work stops after a chunk that failed or a take that
// returns false: later chunks are not taken (those already begun are
// finished and dropped).  With one thread, or workers that can't be
// started, the chunks are made on the calling thread.  make runs on
// several threads at once.
void ordered_chunks(long count, int threads, const std::function<bool(long, std::string &)> &make,
                    const std::function<bool(long, std::string &, bool)> &take);

// The workers a listing starts: one for each processor, at most eight (the
// writing is one thread's), one when DBNOTHREADS is set.
int listing_threads();

}  // namespace lgdb
