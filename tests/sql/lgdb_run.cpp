// Runs lgdb with files for its three streams (see lgdb_run.h).
#include "lgdb_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "temp_dir.h"

namespace sqltest {

// Each call works in its own temporary directory. The input becomes a file there, a forked child
// puts three files in place of its standard streams and executes the program, and the parent waits
// before reading both outputs back. Output goes to files, so a child that prints much never blocks
// on a full pipe.
Run lgdb(const std::vector<std::string> &args, const std::string &input) {
    lgtest::TempDir dir;
    lgtest::write_file(dir.file("in"), input);
    const std::string in = dir.file("in"), out = dir.file("out"), err = dir.file("err");
    Run run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char *> argv{const_cast<char *>(LG_TEST_LGDB)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails: _exit skips the exit handlers inherited from the test
        // process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = lgtest::read_file(out);
    run.err = lgtest::read_file(err);
    return run;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": a final newline adds no empty line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace sqltest
