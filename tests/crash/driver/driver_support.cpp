// What the driver's modes share: opening databases and tables of a trial
// directory, the registered messages, and lgdb's commands run through its
// own table, as the lgdb program runs them.
#include <sys/stat.h>

#include <cstdio>

#include "driver.h"
#include "lgdb.h"

namespace crash {

bool open_database(const std::string &path, const char *mode, Dbptr *db) {
    if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>(mode), db) == 0) return true;
    std::fprintf(stderr, "crash driver: can't open %s\n", path.c_str());
    print_registered();
    return false;
}

Dbptr open_table(const std::string &dir, const std::string &name, const char *mode) {
    // "demo.arrival" splits at its first dot into the database DIR/demo and the table arrival.
    const size_t dot = name.find('.');
    Dbptr db = dbinvalid();
    if (dot == std::string::npos || !open_database(dir + "/" + name.substr(0, dot), mode, &db)) return dbinvalid();
    const std::string table = name.substr(dot + 1);
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
    if (t.table < 0) {
        std::fprintf(stderr, "crash driver: no table %s\n", name.c_str());
        print_registered();
    }
    // The database stays open behind the returned table. Callers test t.table < 0, which covers
    // both a failed open and a missing table.
    return t;
}

long count_of(Dbptr t) {
    long n = 0;
    // On failure the count is -1, so a loop over records below it runs no round.
    return dbquery(t, dbRECORD_COUNT, &n) < 0 ? -1 : n;
}

bool failed(const char *what) {
    std::fprintf(stderr, "crash driver: %s failed\n", what);
    print_registered();
    // The constant false lets callers write `return failed(...)` or `done || failed(...)` and
    // report and fail in one expression.
    return false;
}

int failure(const char *what) {
    failed(what);
    return 1;
}

void print_registered() { lgdb::print_messages(stderr); }

bool exists(const std::string &path) {
    struct stat st;
    // Any error of stat counts as absent, and a symbolic link is followed to its target.
    return stat(path.c_str(), &st) == 0;
}

int run_lgdb(const Words &words) {
    const lgdb::Command *command = words.empty() ? nullptr : lgdb::find_command(words[0]);
    if (!command) {
        std::fprintf(stderr, "crash driver: no lgdb command %s\n", words.empty() ? "" : words[0].c_str());
        return lgdb::kBadUsage;
    }
    // The arguments without the command's name, ended by a null pointer as main's are. For
    // {"unjoin", "-", "DIR/new"} that makes a count of 2 and three entries. The pointers lead into
    // words, which must outlive the command.
    std::vector<char *> argv;
    for (size_t i = 1; i < words.size(); i++) argv.push_back(const_cast<char *>(words[i].c_str()));
    argv.push_back(nullptr);
    lgdb::Args args;
    if (!lgdb::parse_args(*command, static_cast<int>(words.size()) - 1, argv.data(), &args)) return lgdb::kBadUsage;
    const int status = command->run(args);
    // Flushed first, so that the command's output comes before its messages where both streams go
    // to one place.
    std::fflush(stdout);
    lgdb::print_messages(stderr);
    return status;
}

}  // namespace crash
