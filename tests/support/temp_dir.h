// Test support: a fresh temporary directory per test, removed afterwards,
// and small helpers for writing and reading whole files.
#pragma once

#include <string>
#include <vector>

namespace lgtest {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // path() joined with name.
    std::string file(const std::string &name) const;

  private:
    std::string path_;
};

void write_file(const std::string &path, const std::string &content);
std::string read_file(const std::string &path);
// The names in a directory, sorted, without "." and ".."; none when it
// can't be read.
std::vector<std::string> dir_entries(const std::string &dir);
// The project's source tree, for fixtures shipped with it.
std::string source_path(const std::string &relative);

}  // namespace lgtest
