// The random loop's readers (reader_trials.h).
#include "reader_trials.h"

#include <sys/stat.h>

#include <sstream>

#include "crash_ops.h"
#include "driver_runs.h"
#include "outcome.h"
#include "reader_states.h"

namespace crash {

namespace {

constexpr size_t kFaultsKept = 5;

}  // namespace

// Works on three databases: start is made once, dry is a copy on which the loop runs alone to
// record each state, and live is a second copy on which the same loop runs beside appenders and
// readers, who judge what they read by those states.
ReaderFigures reader_loop(const LoopOptions &options, const std::string &op_name, const std::string &locks) {
    ReaderFigures f;
    f.op = op_name;
    f.locks = locks;
    f.rounds = options.rounds;
    const Operation &op = operation(op_name);
    const std::string base = options.root + "/readers." + op_name + "." + locks, start = base + "/start",
                      dry = base + "/dry", live = base + "/live", statedir = base + "/states", log = base + "/log";
    // Records a fault and returns the figures so far. "return fail(...)" gives up, while a bare
    // fail(...) goes on. From the first started appender until the last reader is waited for only
    // the bare form is used, since a return there would leave processes running.
    auto fail = [&](const std::string &why) {
        f.bad++;
        if (f.faults.size() < kFaultsKept) f.faults.push_back(why.substr(0, 500));
        return f;
    };
    // The base comes first because the other two lie in it. A directory that already exists is a
    // failure too, so old files are never mixed with new ones.
    if (mkdir(base.c_str(), 0755) != 0 || mkdir(start.c_str(), 0755) != 0 || mkdir(statedir.c_str(), 0755) != 0)
        return fail("can't make " + base);
    // The kind of locking is given to the driver only here; dry and live get it by being copies of
    // this database.
    int status = run_driver(DriverRun{options.driver, {"make", start, std::to_string(options.reader_origins), locks}, {}, log});
    if (!exited_ok(status)) return fail("make " + status_text(status) + ": " + file_text(log + ".err"));
    Tables tables;
    std::string why;
    if (!read_tables(options.driver, start, log, &tables, &why)) return fail(why);
    // Refers into tables, which is filled again after the loop, so null and size are taken from it
    // before then.
    const Table &table = tables["demo.arrival"];

    // The states, from the same loop run alone.
    if (!copy_dir(start, dry, &why)) return fail(why);
    status = run_driver(DriverRun{options.driver, {"loop", op_name, dry, std::to_string(options.rounds), statedir}, {}, log});
    if (!exited_ok(status)) return fail("the loop alone " + status_text(status) + ": " + file_text(log + ".err"));
    ReaderStates states;
    states.null = table.null;
    states.stride = op_name == "crunch" ? kLoopStride : 0;
    const size_t size = static_cast<size_t>(table.size);
    // One state more than there are rounds, state.0 being the first: 60 rounds give 61 files.
    for (long round = 0; round <= options.rounds; round++) {
        const std::string bytes = file_text(statedir + "/state." + std::to_string(round));
        std::vector<std::string> records;
        // Cuts the file into records of the table's fixed size; a tail shorter than a record is
        // dropped. With a size of 100, a text of 250 bytes gives two records.
        for (size_t at = 0; at + size <= bytes.size(); at += size) records.push_back(bytes.substr(at, size));
        states.states.push_back(std::move(records));
    }
    const std::string states_file = base + "/reader-states";
    // Must be on disk before any reader starts, as each is given this path.
    if (!write_reader_states(states_file, states)) return fail("can't write " + states_file);

    // The loop again, with appenders and readers.
    if (!copy_dir(start, live, &why)) return fail(why);
    const std::string stop = base + "/stop";
    std::vector<std::string> ack_files;
    std::vector<pid_t> appenders, readers;
    std::vector<std::string> summaries;
    {
        ReadyPipe ready;
        for (int a = 0; a < options.appenders; a++) {
            ack_files.push_back(base + "/acks." + std::to_string(a));
            appenders.push_back(start_appender(options, live, "demo.arrival", a, ack_files.back(), stop, ready.write_end()));
        }
        for (const char *kind : {"scan", "fresh"}) {
            for (int r = 0; r < options.readers; r++) {
                summaries.push_back(base + "/reader." + kind + "." + std::to_string(r));
                readers.push_back(start_driver(DriverRun{options.driver,
                                                         {"read", live, "demo.arrival", kind, states_file, stop,
                                                          summaries.back()},
                                                         {},
                                                         summaries.back() + ".run",
                                                         ready.write_end()}));
            }
        }
        ready.started();
        // With 2 appenders and 2 readers of each kind this waits for 6 bytes on the one pipe. A
        // failure is only noted, because the processes that did start must still be stopped and
        // waited for.
        if (!ready.wait(static_cast<int>(appenders.size() + readers.size()), 60))
            fail("an appender or reader did not start");
    }
    // No states directory this time: the states are already known from the run alone.
    status = run_driver(DriverRun{options.driver, {"loop", op_name, live, std::to_string(options.rounds)}, {}, log});
    if (!exited_ok(status)) fail("the loop " + status_text(status) + ": " + file_text(log + ".err"));
    // Made even when the loop failed. Appenders and readers run until this file exists, so the
    // waits below would not end without it.
    touch(stop);
    for (size_t i = 0; i < appenders.size(); i++) {
        status = wait_status(appenders[i]);
        if (!exited_ok(status)) fail("appender " + std::to_string(i) + " " + status_text(status) + ": " +
                                     file_text(ack_files[i] + ".run.err"));
    }
    for (size_t i = 0; i < readers.size(); i++) {
        status = wait_status(readers[i]);
        if (!exited_ok(status)) {
            fail("reader " + summaries[i] + " " + status_text(status) + ": " + file_text(summaries[i] + ".run.err"));
            continue;
        }
        std::istringstream summary(file_text(summaries[i]));
        std::string w1, w2, w3, w4, w5;
        long reads = 0, wrong = 0, mixed = 0, zero = 0, half = 0;
        // Five pairs of a word and a number. The words are read but not checked, so the order of
        // the numbers is what must agree with the driver's read mode.
        if (!(summary >> w1 >> reads >> w2 >> wrong >> w3 >> mixed >> w4 >> zero >> w5 >> half)) {
            fail("no summary from reader " + summaries[i]);
            continue;
        }
        f.reads += reads;
        f.wrong_counts += wrong;
        f.mixed_rows += mixed;
        f.zero_bytes += zero;
        f.half_marked += half;
        std::string line;
        // Takes what is left of the line after the last number; otherwise that empty rest would be
        // listed as the first fault.
        std::getline(summary, line);
        // Each further line describes a fault and is listed without adding to f.bad, the totals
        // above having counted it. The name is cut to what follows the base, such as
        // "reader.scan.0".
        while (std::getline(summary, line))
            if (f.faults.size() < kFaultsKept) f.faults.push_back(summaries[i].substr(base.size() + 1) + ": " + line.substr(0, 400));
    }
    // What the loop left: its last state, and every acknowledged append.
    if (!recover_and_read(options.driver, op, live, log, &tables, &why)) return fail(why);
    const std::vector<Ack> acks = all_acks(ack_files);
    f.acked = static_cast<long>(acks.size());
    int seen = -1;
    // Just one state is allowed here, the last, because the loop was not killed and should have
    // done all its rounds.
    const State last{{"demo.arrival", states.states.back()}};
    // Each problem adds one to f.bad, which therefore counts faults and not processes.
    for (const std::string &problem : outcome_problems(op, live, tables, {last}, acks, &seen)) fail("after the loop: " + problem);
    return f;
}

}  // namespace crash
