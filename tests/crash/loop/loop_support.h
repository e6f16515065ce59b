// What the random loop's trials share: its settings, the pipes on which
// the driver's processes say they are ready, the appenders, a pool of
// trials run in processes of their own, and a clock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "crash_check.h"

namespace crash {

struct LoopOptions {
    std::string driver;
    std::string root;           // where the trials' directories go
    long kills = 300;           // per operation
    long origins = 1000;        // of the killed changes' database
    long reader_origins = 300;  // of the readers' database
    long rounds = 60;           // of the readers' loop of crunches or sorts
    int appenders = 2;
    int readers = 2;            // of each kind, scan and fresh
    int jobs = 4;               // trials at once
    uint64_t seed = 0;
    std::vector<std::string> ops;  // empty: all
};

// A pipe whose write end a child keeps (DriverRun::ready_fd) and writes a
// byte on when it is ready.
class ReadyPipe {
  public:
    ReadyPipe();
    ~ReadyPipe();
    ReadyPipe(const ReadyPipe &) = delete;
    ReadyPipe &operator=(const ReadyPipe &) = delete;
    int write_end() const { return fds_[1]; }
    // Once the children are started: the parent's write end closed.
    void started();
    // Whether n bytes came within seconds (false too when every writer
    // closed first: a child died before it was ready).
    bool wait(int n, double seconds);

  private:
    int fds_[2] = {-1, -1};
};

// An appender on table of dir (the driver's append mode), acknowledging
// to acks, stopping when stop exists; its pid.
pid_t start_appender(const LoopOptions &options, const std::string &dir, const std::string &table, int id,
                     const std::string &acks, const std::string &stop, int ready_fd);

// Every acknowledgement in the files named.
std::vector<Ack> all_acks(const std::vector<std::string> &files);

// Runs trial(i) for i in [0, n) in forked processes, jobs at once; trial
// returns the text of its result (a few lines: it must fit a pipe's
// buffer), which reaches results[i].
std::vector<std::string> run_pool(int jobs, long n, const std::function<std::string(long)> &trial);

// Seconds on a steady clock.
double now();
void sleep_seconds(double seconds);
// Makes an empty file at path.
bool touch(const std::string &path);

}  // namespace crash
