// Running the crash driver (driver_runs.h).
#include "driver_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Runs the crash driver as a child process and handles the files around a trial. A run goes from
// building the child's arguments and environment, through fork, redirection and execve, to a raw
// wait status, which the small predicates and the text form then interpret. The value -1 stands
// for a child that could not be started or waited for, and is tested before the wait macros are
// applied.
extern char **environ;

namespace crash {

namespace {

// Names the child must not inherit: a plan of the parent's, or settings
// that would override the trial's descriptors.
bool inherited(const char *entry) {
    // Entries are compared by prefix. "LG_CRASH_" has no equals sign and so drops every variable
    // that begins that way, while the others end in one and drop just that exact name.
    for (const char *name : {"LG_CRASH_", "DBLOCKS=", "DBIDSERVER=", "SCHEMA_DIR=", "SCHEMA_DEFAULT="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0) return false;
    return true;
}

}  // namespace

pid_t start_driver(const DriverRun &run) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (inherited(*e)) env.push_back(*e);
    // Added after the filter, so a run can set the very names that are not inherited.
    for (const auto &[name, value] : run.env) env.push_back(name + "=" + value);
    if (run.ready_fd >= 0) env.push_back("LG_CRASH_READY_FD=" + std::to_string(run.ready_fd));
    std::vector<char *> argv{const_cast<char *>(run.driver.c_str())}, envp;
    for (const std::string &word : run.words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    // These are pointers into the strings of env, so env must be complete by now: a later
    // push_back could move the strings and leave envp dangling.
    for (std::string &entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string out = run.output + ".out", err = run.output + ".err";
    // Everything that allocates is done before the fork, which leaves the child only system calls
    // to make before execve.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 126 means the
    // redirection failed, 127 that execve did.
    if (o < 0 || e < 0 || in < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    // Clears close-on-exec in the child alone, so the descriptor survives execve while the
    // parent's own flag stays as it was.
    if (run.ready_fd >= 0) fcntl(run.ready_fd, F_SETFD, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

int wait_status(pid_t pid) {
    int status = 0;
    // A signal handled by the parent can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

int run_driver(const DriverRun &run) {
    const pid_t pid = start_driver(run);
    return pid < 0 ? -1 : wait_status(pid);
}

std::string status_text(int status) {
    if (status == -1) return "not started";
    if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

bool killed_by_sigkill(int status) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
bool exited_ok(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool copy_dir(const std::string &from, const std::string &to, std::string *why) {
    // mkdir fails when the directory exists, so a copy is never mixed with the files of an earlier
    // one.
    if (mkdir(to.c_str(), 0755) != 0) {
        *why = "can't make " + to + ": " + std::strerror(errno);
        return false;
    }
    DIR *d = opendir(from.c_str());
    if (!d) {
        *why = "can't read " + from;
        return false;
    }
    bool ok = true;
    while (const dirent *entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string text = file_text(from + "/" + name);
        std::ofstream out(to + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            *why = "can't copy " + from + "/" + name;
            ok = false;
            break;
        }
    }
    closedir(d);
    return ok;
}

void remove_dir(const std::string &path) {
    // FTW_DEPTH visits the contents before their directory, which must be empty to be removed, and
    // FTW_PHYS keeps the walk from following symbolic links out of the tree. Returning 0 continues
    // the walk even when one removal fails.
    nftw(
        path.c_str(), [](const char *name, const struct stat *, int, FTW *) {
            std::remove(name);
            return 0;
        }, 16,
        FTW_DEPTH | FTW_PHYS);
}

}  // namespace crash
