// The progress line of lgdb's long work (export, merge, verify, copy,
// unjoin, index --save): one line on standard error, rewritten with \r at
// most a few times a second and cleared at the end, and only when standard
// error is a terminal, so that a log or a pipe never holds it.
#pragma once

#include <chrono>
#include <string>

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

}  // namespace lgdb
