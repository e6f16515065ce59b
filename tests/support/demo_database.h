// Test support: the shipped demo database copied into a fresh temporary
// directory, with the environment that chooses schemas and locks unset.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace lgtest {

// The names of the shipped demo files (the descriptor and its tables).
std::vector<std::string> demo_files();

class DemoCopy {
  public:
    DemoCopy();
    // The copied database: dir/demo.
    const std::string &db() const { return db_; }
    const TempDir &dir() const { return dir_; }

  private:
    ScopedEnv schema_default_{"SCHEMA_DEFAULT", std::nullopt};
    ScopedEnv schema_dir_{"SCHEMA_DIR", std::nullopt};
    ScopedEnv locks_{"DBLOCKS", std::nullopt};
    ScopedEnv idserver_{"DBIDSERVER", std::nullopt};
    TempDir dir_;
    std::string db_;
};

}  // namespace lgtest
