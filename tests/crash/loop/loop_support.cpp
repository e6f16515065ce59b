// The random loop's shared parts (loop_support.h).
#include "loop_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "driver_runs.h"

namespace crash {

// When no pipe can be made both ends are -1: poll passes over a negative descriptor, so wait()
// runs out its time and returns false. Close-on-exec keeps stray copies of the write end out of
// other programs, where they would hide that the real writers are gone.
ReadyPipe::ReadyPipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
}

ReadyPipe::~ReadyPipe() {
    for (int fd : fds_)
        if (fd >= 0) close(fd);
}

// Call it after the last child is started, since write_end() is -1 from then on. While the parent
// holds its own write end, read never reports the end of the pipe, and a child that died would
// cost wait() its full time. The -1 keeps the destructor from closing the number again.
void ReadyPipe::started() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
}

// With n of 0 it returns true at once, as in a run without appenders.
bool ReadyPipe::wait(int n, double seconds) {
    const double end = now() + seconds;
    while (n > 0) {
        const double left = end - now();
        if (left <= 0) return false;
        pollfd p{fds_[0], POLLIN, 0};
        // The 1 added rounds up: with 0.0004 s left the product is cut to 0, and poll would return
        // at once instead of waiting a last millisecond.
        const int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        // A signal only interrupts the wait; the time left is worked out again from the fixed end.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char bytes[64];
        const ssize_t got = read(fds_[0], bytes, std::min<size_t>(sizeof bytes, static_cast<size_t>(n)));
        if (got <= 0) return false;
        n -= static_cast<int>(got);
    }
    return true;
}

pid_t start_appender(const LoopOptions &options, const std::string &dir, const std::string &table, int id,
                     const std::string &acks, const std::string &stop, int ready_fd) {
    return start_driver(DriverRun{options.driver,
                                  {"append", dir, table, std::to_string(id), acks, stop},
                                  {},
                                  acks + ".run",
                                  ready_fd});
}

std::vector<Ack> all_acks(const std::vector<std::string> &files) {
    std::vector<Ack> acks;
    for (const std::string &file : files) {
        const std::vector<Ack> some = read_acks(file);
        acks.insert(acks.end(), some.begin(), some.end());
    }
    return acks;
}

std::vector<std::string> run_pool(int jobs, long n, const std::function<std::string(long)> &trial) {
    std::vector<std::string> results(static_cast<size_t>(n));
    std::map<pid_t, long> running;
    std::map<long, int> pipes;
    long next = 0;
    // Called once the child has ended. The parent closed its own write end after the fork, so this
    // read comes to the end of the pipe. A child that ended badly gets a "problem" line, which the
    // reader of the results counts as a fault.
    auto collect = [&](pid_t pid, int status) {
        const long i = running[pid];
        running.erase(pid);
        std::string text;
        char buf[4096];
        for (ssize_t got; (got = read(pipes[i], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(got));
        close(pipes[i]);
        pipes.erase(i);
        if (!exited_ok(status)) text += "problem the trial's process " + status_text(status) + "\n";
        results[static_cast<size_t>(i)] = text;
    };
    while (next < n || !running.empty()) {
        while (next < n && static_cast<int>(running.size()) < jobs) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) {
                results[static_cast<size_t>(next++)] = "problem no pipe for the trial\n";
                continue;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                // Runs in the child, on a copy of the parent's memory: only the text sent through
                // the pipe comes back.
                const std::string text = trial(next);
                size_t at = 0;
                while (at < text.size()) {
                    const ssize_t w = ::write(fds[1], text.data() + at, text.size() - at);
                    if (w <= 0) _exit(1);
                    at += static_cast<size_t>(w);
                }
                // _exit and not exit, so that the child does not flush output buffers copied from
                // the parent or run its exit handlers.
                _exit(0);
            }
            // Closed before the next fork, so no later trial inherits this write end and holds the
            // pipe open.
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                results[static_cast<size_t>(next++)] = "problem no process for the trial\n";
                continue;
            }
            running[pid] = next;
            pipes[next] = fds[0];
            next++;
        }
        if (running.empty()) continue;
        // Results stay far below a pipe's buffer, so a trial never waits
        // on its write before the parent reads it.
        sleep_seconds(0.002);
        for (const auto &[pid, i] : running) {
            (void)i;
            int status = 0;
            // Asks for each trial's own pid and not for any child, so it cannot take the status of
            // a process that someone else waits for.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                collect(pid, status);
                // collect() has erased the entry the loop stands on, so the loop must not step on
                // from it.
                break;
            }
        }
    }
    return results;
}

// Good only for differences: a steady clock has no fixed starting point, but does not jump when
// the system time is set.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_seconds(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool touch(const std::string &path) {
    std::ofstream out(path, std::ios::trunc);
    return static_cast<bool>(out);
}

}  // namespace crash
