// Running an external command from an expression: the words become the
// argument vector of a child process (no shell), whose standard output
// and error are read back as the node's text.
#include <fcntl.h>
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

// The child: standard input from in, output and error into out; a failed
// exec is told to the parent through report (closed by a successful exec)
// and ends the child only.  Only async-signal-safe calls here: another
// thread of the parent may hold any lock at the moment of the fork.
[[noreturn]] void run_child(char *const *argv, int in, int out, int report) {
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) {
        const int e = errno;
        (void)!write(report, &e, sizeof e);
        _exit(127);
    }
    execvp(argv[0], argv);
    const int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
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

    int input[2] = {-1, -1}, output[2] = {-1, -1}, report[2] = {-1, -1};
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
        elog_log(1, "Can't open pipes\n");
        for (int *p : {input, output, report}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
        Evaluation::fail();
        return placeholder(dbSTRING);
    }
    const pid_t pid = fork();
    if (pid == 0) run_child(argv.data(), input[0], output[1], report[1]);
    close_fd(input[0]);
    close_fd(output[1]);
    close_fd(report[1]);
    close_fd(input[1]);  // the child reads an empty input
    if (pid < 0) {
        elog_log(1, "Can't fork");
        close_fd(output[0]);
        close_fd(report[0]);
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
    int exec_errno = 0;
    ssize_t r;
    while ((r = read(report[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
    }
    close_fd(report[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    text[got] = '\0';
    if (got > 0 && text[got - 1] == '\n') text[got - 1] = '\0';
    Exvalue v;
    v.s = ev.keep(text);

    if (r == static_cast<ssize_t>(sizeof exec_errno)) {
        errno = exec_errno;
        elog_log(1, "Couldn't exec %s\n", program);
        Evaluation::fail();
        return v;
    }
    if (Exdebug.load(std::memory_order_relaxed)) std::printf("\n    result from %s is '%s'\n", program, v.s);
    return v;
}

}  // namespace lg_expr
