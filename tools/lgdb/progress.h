// The progress line of lgdb's long work (export, merge, verify, copy,
// unjoin, index --save): one line on standard error, rewritten with \r at
// most a few times a second and cleared at the end, and only when standard
// error is a terminal, so that a log or a pipe never holds it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "lg/db.h"

namespace lgdb {

class Progress {
  public:
    // what leads the line ("origin", "merging arrival"); total the count
    // done reaches at the end, 0 when not known.
    explicit Progress(std::string what, long total = 0);
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    ~Progress() { clear(); }

    // done of total: the line is drawn the first time, then again only
    // when a quarter second has passed since it last was.
    void update(long done);
    // The same with the total known only now (the library's count).
    void update(long done, long total);
    // Takes the line away, leaving the terminal as before it; nothing when
    // none was drawn.
    void clear();
    // Whether the line is shown at all (standard error is a terminal).
    bool shown() const { return on_; }

  private:
    std::string what_;
    long total_;
    bool on_, drawn_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Draws a Progress line from the count the library keeps while one of its
// long calls runs (dbset dbPROGRESS: dbcopy, dbunjoin, an index's keys):
// made on the thread that makes the call, just before it, it hands that
// thread's operations the count and, when the line is shown at all, reads
// the count from a thread of its own every tenth of a second.  The line
// must not be used by anyone else until the watch ends, which stops the
// thread, takes the count back from the library, draws where the call
// ended and clears the line.
class ProgressWatch {
  public:
    explicit ProgressWatch(Progress &line);
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;
    ~ProgressWatch();

  private:
    void watch();

    Progress &line_;
    Dbprogress count_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace lgdb
