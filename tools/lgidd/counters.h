// The id server's counters and the file that keeps them across restarts:
// an append-only log of "name value" lines, each made durable before the
// value it records is handed out.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace lgidd {

class Counters {
  public:
    // Reads path (a missing file is an empty log), raises each counter to
    // at least the value in floor, and rewrites the log compactly through a
    // temporary file renamed into place.  false with why set on failure.
    bool open(const std::string &path, const std::map<std::string, long> &floor, std::string &why);
    ~Counters();

    // The next value of a name open() knew, logged durably first; -1 when
    // the name is unknown or the log can't be written (why set).
    long next(const std::string &name, std::string &why);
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

// The counters in a log text: per name the largest value of a whole line
// (one ended by a newline); lines that don't read are skipped.
std::map<std::string, long> read_log(const std::string &text);

}  // namespace lgidd
