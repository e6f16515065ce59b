// Running an external command from an expression: the words become the
// argument vector of a child process (no shell), whose standard output
// and error are read back as the node's text.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "expr/p_eval.h"
#include "p_host.h"

namespace lg_expr {

namespace {

constexpr size_t kMaxOutput = 1024;

void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Whether a failed spawn means no process could be made, rather than that
// the program could not be run in it.
bool no_process(int error) { return error == EAGAIN || error == ENOMEM || error == ENOSYS; }

// Starts argv with standard input from in and standard output and error
// into out; 0 and the child's pid, or the error number.  posix_spawnp
// rather than fork and exec: a fork copies a threaded process in which
// only async-signal-safe calls may follow, and evaluations run in worker
// threads.  Every pipe end is close-on-exec, so the child keeps only its
// three descriptors, and so does any child that another thread starts.
int spawn(char *const *argv, int in, int out, pid_t *pid) {
    posix_spawn_file_actions_t actions;
    int e = posix_spawn_file_actions_init(&actions);
    if (e != 0) return e;
    e = posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (e == 0) e = posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (e == 0) e = posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
    if (e == 0) e = posix_spawnp(pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return e;
}

}  // namespace

Exvalue eval_exec(Evaluation &ev, Expression *node) {
    // The words, evaluated in order and copied, ended by a null entry.
    std::vector<char *> argv;
    const long n = node->expr_tbl ? maxtbl(node->expr_tbl) : 0;
    for (long i = 0; i < n; i++) {
        const Exvalue w = eval_node(ev, static_cast<Expression *>(gettbl(node->expr_tbl, i)));
        argv.push_back(lg_strdup(w.s ? w.s : "", "command word"));
    }
    argv.push_back(nullptr);
    struct Words {
        std::vector<char *> &v;
        ~Words() {
            for (char *s : v) std::free(s);
        }
    } words{argv};
    if (n == 0 || !argv[0][0]) return no_value(ev, node, "a command without a program name");
    const char *program = argv[0];

    int input[2] = {-1, -1}, output[2] = {-1, -1};
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        elog_log(1, "Can't open pipes\n");
        for (int *p : {input, output}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        Evaluation::fail();
        return placeholder(dbSTRING);
    }
    pid_t pid = -1;
    const int spawn_error = spawn(argv.data(), input[0], output[1], &pid);
    close_fd(input[0]);
    close_fd(output[1]);
    close_fd(input[1]);  // the child reads an empty input
    if (spawn_error != 0) {
        close_fd(output[0]);
        errno = spawn_error;
        if (no_process(spawn_error)) {
            elog_log(1, "Can't fork");
        } else {
            elog_log(1, "Couldn't exec %s\n", program);
        }
        Evaluation::fail();
        return placeholder(dbSTRING);
    }

    // Up to kMaxOutput bytes, however the child's writes arrive.
    char *text = static_cast<char *>(lg_malloc(kMaxOutput + 1, "command output"));
    size_t got = 0;
    while (got < kMaxOutput) {
        const ssize_t r = read(output[0], text + got, kMaxOutput - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close_fd(output[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    text[got] = '\0';
    if (got > 0 && text[got - 1] == '\n') text[got - 1] = '\0';
    Exvalue v;
    v.s = ev.keep(text);
    if (Exdebug.load(std::memory_order_relaxed)) std::printf("\n    result from %s is '%s'\n", program, v.s);
    return v;
}

}  // namespace lg_expr
