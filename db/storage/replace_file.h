// Writing a file whole or not at all: the new text goes to a fresh file
// beside the target, which is synced and renamed over the target only once
// complete, so a failure or a crash half-way leaves the old file intact.
#pragma once

#include <sys/types.h>

#include <string>

namespace lg_storage {

class ReplacementFile {
  public:
    explicit ReplacementFile(std::string target) : target_(std::move(target)) {}
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Creates the fresh file with permission bits mode (less the umask);
    // false with errno set when it can't be made.
    bool open(mode_t mode);
    // Writes n bytes, going on after partial writes: the number written, n
    // unless a write failed (errno set).
    size_t write(const void *bytes, size_t n);
    // Syncs and closes the fresh file; false with errno set.
    bool close();
    // Renames the closed fresh file over the target; false with errno set,
    // the fresh file removed.
    bool replace();
    // Links the closed fresh file in as the target only when nothing is
    // there yet; false with errno set (EEXIST when something is), the
    // fresh file removed when this goes.
    bool place();

    const std::string &target() const { return target_; }

  private:
    std::string target_;
    std::string fresh_;
    int fd_ = -1;
};

// Syncs the directory that holds path, which makes a rename or link there
// durable: best effort, since a directory that can't be opened or synced
// loses nothing already renamed.
void sync_directory_of(const std::string &path);
// Writes n bytes to fd, going on after partial writes and signals: the
// number written, n unless a write failed (errno set).
size_t write_all(int fd, const void *bytes, size_t n);

}  // namespace lg_storage
