// The id server's counters and the file that keeps them across restarts:
// an append-only log of "name value" lines, each made durable before the
// value it records is handed out.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "catalogue.h"

namespace lgidd {

// The longest line a counter file may hold: a name and a value are far
// shorter, and a file with longer lines is not one of ours.
constexpr size_t kMaxCounterLine = 1024;

class Counters {
  public:
    // Reads path (a missing file is an empty log; anything but a regular
    // file, or a line longer than kMaxCounterLine, is refused), raises each
    // counter to at least the value in floor, and rewrites the log
    // compactly through a temporary file renamed into place.  false with
    // why set on failure.
    bool open(const std::string &path, const std::map<std::string, long> &floor, std::string &why);
    ~Counters();

    // The next value of a name open() knew, above its counter and above
    // floor, logged durably first; -1 (why set, nothing logged) when the
    // name is unknown, the value would pass the ceiling, or the log can't
    // be written.
    long next(const std::string &name, long floor, const Ceiling &ceiling, std::string &why);
    bool knows(const std::string &name) const { return values_.count(name) != 0; }

  private:
    std::string path_;
    int fd_ = -1;
    std::map<std::string, long> values_;
    // Set by a failed append, whose part-line may hide the lines after it:
    // from then on nothing more is handed out.
    bool broken_ = false;
    std::mutex mutex_;
};

// The counters of the log at path: per name the largest value of a whole
// line (one ended by a newline); lines that don't read are skipped.  false
// with why set when path is there but no regular file, has a line longer
// than kMaxCounterLine, or can't be read; a missing file is an empty log.
bool read_log(const std::string &path, std::map<std::string, long> &values, std::string &why);

}  // namespace lgidd
