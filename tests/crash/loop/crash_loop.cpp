// The random crash loop (make check-crash): each writing change killed
// with SIGKILL at random instants beside appenders in other processes,
// then readers in other processes beside loops of crunches and sorts in
// place under local and nfs locking; a table of what was found, and exit
// status 1 when anything was wrong.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "crash_ops.h"
#include "driver_runs.h"
#include "kill_trials.h"
#include "reader_trials.h"

namespace {

using crash::LoopOptions;

void usage() {
    std::fprintf(stderr,
                 "usage: crash_loop [--kills N] [--origins N] [--reader-origins N] [--rounds N] [--appenders N]\n"
                 "                  [--readers N] [--jobs N] [--seed S] [--ops NAME,...] [--root DIR]\n"
                 "  --kills N           kills per change (300)\n"
                 "  --origins N         origins of the killed changes' database, ten arrivals each (1000)\n"
                 "  --reader-origins N  origins of the readers' database (300)\n"
                 "  --rounds N          crunches or sorts of each readers' loop (60)\n"
                 "  --appenders N       appending processes beside each change (2)\n"
                 "  --readers N         reading processes of each kind beside each loop (2)\n"
                 "  --jobs N            trials at once (4)\n"
                 "  --seed S            of the kill instants (from the clock)\n"
                 "  --ops NAME,...      the changes to kill (all); readers run when crunch or sort is among them\n"
                 "  --root DIR          where the trials go (a new folder under /tmp, removed when all is well)\n");
}

// Options come strictly in pairs, a name and its value, so a last argument left without a value is
// refused whatever it is. The numbers are read with atol and atoi, which give 0 for text that is
// no number; the range check at the end then refuses that for all the counts that must be
// positive.
bool parse(int argc, char **argv, LoopOptions *o, bool *keep_root) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 == argc) return false;
        const char *v = argv[++i];
        if (a == "--kills") o->kills = std::atol(v);
        else if (a == "--origins") o->origins = std::atol(v);
        else if (a == "--reader-origins") o->reader_origins = std::atol(v);
        else if (a == "--rounds") o->rounds = std::atol(v);
        else if (a == "--appenders") o->appenders = std::atoi(v);
        else if (a == "--readers") o->readers = std::atoi(v);
        else if (a == "--jobs") o->jobs = std::max(1, std::atoi(v));
        else if (a == "--seed") o->seed = std::strtoull(v, nullptr, 10);
        else if (a == "--root") {
            // A root named by the user must already exist, since the loops make only single
            // directories under it, and it must not hold the directories of an earlier run, on
            // which their mkdir would fail.
            o->root = v;
            *keep_root = true;
        } else if (a == "--ops") {
            std::istringstream names(v);
            // A repeated --ops adds to the list. What is kept is the name operation() gives back,
            // the same field that chosen() later compares.
            for (std::string name; std::getline(names, name, ',');) o->ops.push_back(crash::operation(name).name);
        } else {
            return false;
        }
    }
    // No appenders is a valid run, the changes then being alone, but there must be a reader of
    // each kind.
    return o->kills > 0 && o->origins > 0 && o->reader_origins > 0 && o->rounds > 0 && o->appenders >= 0 &&
           o->readers > 0;
}

// An empty list stands for every change, so a run without --ops leaves nothing out.
bool chosen(const LoopOptions &o, const std::string &name) {
    return o.ops.empty() || std::find(o.ops.begin(), o.ops.end(), name) != o.ops.end();
}

}  // namespace

// Exit status 2 means the arguments were wrong, 1 that a fault was found or no root could be made,
// and 0 that all went well.
int main(int argc, char **argv) {
    LoopOptions o;
    o.driver = LG_CRASH_DRIVER;
    // Set before the arguments are parsed, so that --seed replaces it.
    o.seed = std::random_device{}();
    bool keep_root = false;
    if (!parse(argc, argv, &o, &keep_root)) {
        usage();
        return 2;
    }
    if (o.root.empty()) {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X's.
        char made[] = "/tmp/crash-loop.XXXXXX";
        if (!mkdtemp(made)) {
            std::perror("crash_loop: mkdtemp");
            return 1;
        }
        o.root = made;
    }
    // The seed is printed before any trial, so it is known even when the run is broken off.
    std::printf("crash loop: seed %llu; %ld kills of each change on a database of %ld origins, %d appenders beside, "
                "%d trials at once; trials in %s\n\n",
                static_cast<unsigned long long>(o.seed), o.kills, o.origins, o.appenders, o.jobs, o.root.c_str());
    // For trials that ran, landed and finished add up to kills, and refused is a part of finished.
    // For example 300 kills may be 240 landed and 60 finished, 5 of these refused. The three state
    // columns can add up to less, since a trial that matched no state is counted in none of them.
    std::printf("%-9s %8s %6s %7s %9s %8s %5s %7s %8s %6s %7s  %s\n", "change", "run s", "kills", "landed",
                "finished", "refused", "bad", "before", "between", "after", "acked", "");
    std::fflush(stdout);
    // One generator serves all the changes in turn, so the instants drawn for a change depend also
    // on which changes ran before it, and so on --ops.
    std::mt19937_64 random(o.seed);
    bool failed = false;
    std::vector<std::string> faults;
    long half_marked = 0;
    for (const crash::Operation &op : crash::operations()) {
        if (!chosen(o, op.name)) continue;
        const crash::KillFigures f = crash::kill_loop(o, op, random);
        // Refused runs do not fail the loop: a change may end with an error when another process
        // holds the lock. A fault in a run that was not killed does, although f.bad leaves those
        // out.
        if (f.bad > 0 || f.unkilled_bad > 0) failed = true;
        // The text about unkilled runs is a temporary string whose c_str() is passed on; it lives
        // until the whole printf call has ended, so it must stay inside this expression.
        std::printf("%-9s %8.3f %6ld %7ld %9ld %8ld %5ld %7ld %8ld %6ld %7ld  %s\n", op.name.c_str(), f.seconds,
                    f.trials, f.landed, f.finished, f.refused, f.bad, f.before, f.between, f.after, f.acked,
                    f.unkilled_bad ? ("unkilled runs bad: " + std::to_string(f.unkilled_bad) + "/" +
                                      std::to_string(f.unkilled)).c_str()
                                   : "");
        std::fflush(stdout);
        // Faults are gathered here and printed after both tables, so that they do not break up the
        // rows.
        for (const std::string &fault : f.faults) faults.push_back(op.name + ": " + fault);
    }

    // Only these two changes have a readers' loop, so a run with --ops naming others ends without
    // the second table.
    if (chosen(o, "crunch") || chosen(o, "sort")) {
        std::printf("\nreaders: %d that keep the database open and %d that open it for each read, %d appenders, "
                    "%ld rounds, %ld origins\n\n",
                    o.readers, o.readers, o.appenders, o.rounds, o.reader_origins);
        std::printf("%-6s %-7s %8s %13s %11s %11s %12s %7s %5s\n", "locks", "loop", "reads", "wrong counts",
                    "mixed rows", "zero bytes", "half marked", "acked", "bad");
        for (const char *locks : {"local", "nfs"}) {
            for (const char *op : {"crunch", "sort"}) {
                if (!chosen(o, op)) continue;
                const crash::ReaderFigures f = crash::reader_loop(o, op, locks);
                // f.half_marked is left out of this test on purpose: such reads come from the
                // marking before a crunch, as the note printed below explains, and must not fail
                // the run.
                if (f.bad || f.wrong_counts || f.mixed_rows || f.zero_bytes) failed = true;
                std::printf("%-6s %-7s %8ld %13ld %11ld %11ld %12ld %7ld %5ld\n", locks, op, f.reads, f.wrong_counts,
                            f.mixed_rows, f.zero_bytes, f.half_marked, f.acked, f.bad);
                // Summed over all the loops, only to decide whether the note is printed.
                half_marked += f.half_marked;
                std::fflush(stdout);
                for (const std::string &fault : f.faults) faults.push_back(std::string("readers ") + op + " " + locks + ": " + fault);
            }
        }
    }
    if (half_marked > 0)
        std::printf("\nhalf marked: reads that caught a record while dbmark stored the null record over it in\n"
                    "place, part old and part null (marking, before each crunch, is a store in place that takes no\n"
                    "lock, and readers take none): no fault of the crunch, which rewrites the table whole\n");
    if (!faults.empty()) {
        std::printf("\nfirst faults of each:\n");
        for (const std::string &fault : faults) std::printf("  %s\n", fault.c_str());
    }
    std::printf("\n%s\n", failed ? "FAILED: faults in changes that should survive a kill (trials kept in the root)"
                                 : "no fault in the changes that should survive a kill");
    // Only a folder made by this run is removed, and only when nothing failed; a root given with
    // --root stays in either case.
    if (!failed && !keep_root) crash::remove_dir(o.root);
    return failed ? 1 : 0;
}
