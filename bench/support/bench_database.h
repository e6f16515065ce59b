// The database a benchmark reads: the generator's, made in a private
// directory for the run and removed after it, or one the user names, read
// as it is and left alone.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "generate.h"
#include "lg/db.h"

namespace lgbench {

// The number in the environment variable, or fallback when it is unset or
// empty: the benchmarks' sizes are set this way.
inline long env_long(const char *variable, long fallback) {
    const char *n = std::getenv(variable);
    return n && *n ? std::atol(n) : fallback;
}

class Database {
  public:
    // existing names a database to read; without it one of `origins`
    // origins is generated under $TMPDIR/prefix.XXXXXX.  program names the
    // benchmark in the messages of a run that cannot go on.
    Database(const char *program, const char *prefix, long origins, const char *existing = nullptr)
        : program_(program) {
        if (existing) {
            path_ = existing;
            return;
        }
        dir_ = temp_dir(prefix);
        path_ = dir_ + "/big";
        lggen::Options options;
        options.origins = origins;
        if (lggen::generate(path_.c_str(), options, &counts_) != 0) die(program_, "generate");
    }
    ~Database() {
        if (opened_) dbclose(db_);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const std::string &path() const { return path_; }
    bool generated() const { return !dir_.empty(); }
    // The records the generator wrote; zero for a database given.
    const lggen::Counts &counts() const { return counts_; }

    // The arrival table, the database opened for reading on the first call,
    // and its record count; the run ends when it holds none, or other than
    // the generator wrote.
    Dbptr arrival(long *records) {
        if (!opened_) {
            if (dbopen(const_cast<char *>(path_.c_str()), const_cast<char *>("r"), &db_) != 0) die(program_, "dbopen");
            opened_ = true;
        }
        Dbptr table = dblookup(db_, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
        long n = 0;
        dbquery(table, dbRECORD_COUNT, &n);
        if (n <= 0 || (generated() && n != counts_.arrival)) die(program_, "arrival count");
        *records = n;
        return table;
    }

  private:
    const char *program_;
    std::string dir_, path_;
    lggen::Counts counts_;
    Dbptr db_{};
    bool opened_ = false;
};

}  // namespace lgbench
