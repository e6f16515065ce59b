// Running the crash driver from the harnesses (the sweep, the random loop):
// a child process with a clean environment (no crash plan, locking or id
// server but what is asked), its output kept in files beside the trial.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace crash {

using Env = std::vector<std::pair<std::string, std::string>>;

struct DriverRun {
    std::string driver;           // the driver program
    std::vector<std::string> words;
    Env env;                      // set in the child's environment
    std::string output;           // standard output and error go to output + ".out" and ".err"
    int ready_fd = -1;            // a descriptor the child keeps, named in LG_CRASH_READY_FD
};

// Starts run; the child's pid, or -1.
pid_t start_driver(const DriverRun &run);
// The wait status of child pid.
int wait_status(pid_t pid);
// Runs run to its end: its wait status.
int run_driver(const DriverRun &run);
// A wait status as words ("exited 0", "killed by signal 9").
std::string status_text(int status);
bool killed_by_sigkill(int status);
bool exited_ok(int status);

// The whole of file path ("" when it can't be read).
std::string file_text(const std::string &path);
// Copies the files of directory from into a new directory to; false with
// why.
bool copy_dir(const std::string &from, const std::string &to, std::string *why);
// Removes directory path and everything in it.
void remove_dir(const std::string &path);

}  // namespace crash
