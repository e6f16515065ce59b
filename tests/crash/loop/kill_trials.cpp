// The random loop's kills (kill_trials.h).
#include "kill_trials.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "driver_runs.h"
#include "outcome.h"

namespace crash {

namespace {

constexpr size_t kFaultsKept = 5;

// What every trial of one change starts from.
struct Start {
    const LoopOptions *options;
    const Operation *op;
    std::string dir, trials;
    std::vector<State> states;
};

// One trial: the change killed delay seconds after it said it started
// (never, when delay is negative), with the appenders running; the result
// as lines "landed", "exited STATUS", "seconds S", "seen I", "acked N",
// "problem TEXT".
std::string trial(const Start &s, long index, double delay) {
    std::ostringstream result;
    const LoopOptions &o = *s.options;
    const std::string dir = s.trials + "/t" + std::to_string(index), stop = dir + ".stop";
    std::string why;
    if (!copy_dir(s.dir, dir, &why)) return "problem " + why + "\n";
    std::vector<std::string> ack_files;
    std::vector<pid_t> appenders;
    {
        ReadyPipe ready;
        for (int a = 0; a < o.appenders; a++) {
            ack_files.push_back(dir + ".acks." + std::to_string(a));
            appenders.push_back(start_appender(o, dir, s.op->appended, a, ack_files.back(), stop, ready.write_end()));
        }
        ready.started();
        if (!ready.wait(o.appenders, 30)) result << "problem an appender did not start\n";
    }
    ReadyPipe ready;
    const pid_t change = start_driver(DriverRun{o.driver, {"run", s.op->name, dir}, {}, dir + ".run", ready.write_end()});
    ready.started();
    const bool began = ready.wait(1, 30);
    const double t0 = now();
    if (began && delay >= 0) {
        sleep_seconds(delay);
        kill(change, SIGKILL);
    }
    const int status = wait_status(change);
    const double seconds = now() - t0;
    touch(stop);
    for (size_t a = 0; a < appenders.size(); a++) {
        const int appended = wait_status(appenders[a]);
        if (!exited_ok(appended))
            result << "problem appender " << a << " " << status_text(appended) << ": "
                   << file_text(ack_files[a] + ".run.err").substr(0, 300) << "\n";
    }
    if (!began) result << "problem the change did not start: " << file_text(dir + ".run.err").substr(0, 300) << "\n";
    result << (killed_by_sigkill(status) ? "landed\n" : "exited " + status_text(status) + "\n");
    result << "seconds " << seconds << "\n";
    Tables tables;
    if (!recover_and_read(o.driver, *s.op, dir, dir + ".read", &tables, &why)) {
        result << "problem " << why.substr(0, 500) << "\n";
        return result.str();
    }
    const std::vector<Ack> acks = all_acks(ack_files);
    int seen = -1;
    const std::vector<std::string> problems = outcome_problems(*s.op, dir, tables, s.states, acks, &seen);
    result << "seen " << seen << "\nacked " << acks.size() << "\n";
    for (size_t i = 0; i < problems.size() && i < kFaultsKept; i++) result << "problem " << problems[i].substr(0, 500) << "\n";
    // A trial with faults is kept to be looked at.
    if (problems.empty()) {
        remove_dir(dir);
        for (const std::string &f : ack_files) {
            unlink(f.c_str());
            for (const char *end : {".run.out", ".run.err"}) unlink((f + end).c_str());
        }
        for (const char *end : {".stop", ".run.out", ".run.err", ".read.out", ".read.err"}) unlink((dir + end).c_str());
    }
    return result.str();
}

void add_result(const std::string &text, const Start &s, KillFigures *f) {
    std::istringstream lines(text);
    bool bad = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string word = line.substr(0, line.find(' '));
        const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "landed") f->landed++;
        if (word == "exited") {
            f->finished++;
            if (rest != "exited 0") f->refused++;
        }
        if (word == "acked") f->acked += std::atol(rest.c_str());
        if (word == "seen") {
            const long seen = std::atol(rest.c_str());
            if (seen == 0) f->before++;
            else if (seen == static_cast<long>(s.states.size()) - 1) f->after++;
            else if (seen > 0) f->between++;
        }
        if (word == "problem") {
            bad = true;
            if (f->faults.size() < kFaultsKept) f->faults.push_back(rest);
        }
    }
    f->trials++;
    if (bad) f->bad++;
}

}  // namespace

KillFigures kill_loop(const LoopOptions &options, const Operation &op, std::mt19937_64 &random) {
    KillFigures f;
    f.op = op.name;
    Start s{&options, &op, options.root + "/" + op.name + ".start", options.root + "/" + op.name, {}};
    auto fail = [&](const std::string &why) {
        f.bad++;
        f.faults.push_back(why);
        return f;
    };
    if (mkdir(s.dir.c_str(), 0755) != 0 || mkdir(s.trials.c_str(), 0755) != 0) return fail("can't make " + s.dir);
    const std::string log = s.trials + "/setup";
    // A copy appends its records in batches under a lock and a sync each, beside
    // appenders that want the same lock: its table is kept to a hundred
    // records, a run of about a second.
    const long origins = op.name == "copy" ? std::min(options.origins, 100L) : options.origins;
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"make", s.dir, std::to_string(origins), "local"},
          std::vector<std::string>{"setup", op.name, s.dir}}) {
        const int status = run_driver(DriverRun{options.driver, words, {}, log});
        if (!exited_ok(status)) return fail(words[0] + " " + status_text(status) + ": " + file_text(log + ".err"));
    }
    // The states: before, and after a whole run with no one else.
    Tables tables;
    std::string why;
    if (!read_tables(options.driver, s.dir, log, &tables, &why)) return fail(why);
    const State before = compared_state(op, tables);
    const std::string whole = s.trials + "/whole";
    if (!copy_dir(s.dir, whole, &why)) return fail(why);
    const int status = run_driver(DriverRun{options.driver, {"run", op.name, whole}, {}, log});
    if (!exited_ok(status)) return fail("the whole run " + status_text(status) + ": " + file_text(log + ".err"));
    if (!recover_and_read(options.driver, op, whole, log, &tables, &why)) return fail(why);
    s.states = possible_states(op.shape, before, compared_state(op, tables), &why);
    if (s.states.empty()) return fail(why);
    remove_dir(whole);

    // How long a run takes beside the appenders, from a few that are not
    // killed (whose outcome must be the state after); the kills land
    // anywhere in the median run's time and a little past it.
    std::vector<double> runs;
    const std::vector<std::string> calibration = run_pool(options.jobs, 5, [&](long i) { return trial(s, -1 - i, -1); });
    for (const std::string &text : calibration) {
        KillFigures c;
        add_result(text, s, &c);
        f.unkilled++;
        if (c.bad || c.after != 1) {
            f.faults.push_back("a run not killed: " + (c.faults.empty() ? "not the state after" : c.faults.front()));
            f.unkilled_bad++;
        }
        const size_t at = text.find("seconds ");
        if (at != std::string::npos) runs.push_back(std::atof(text.c_str() + at + 8));
    }
    std::sort(runs.begin(), runs.end());
    f.seconds = runs.empty() ? 0.1 : runs[runs.size() / 2];
    std::uniform_real_distribution<double> instant(0, 1.2 * f.seconds);
    std::vector<double> delays;
    for (long i = 0; i < options.kills; i++) delays.push_back(instant(random));
    for (const std::string &text : run_pool(options.jobs, options.kills, [&](long i) { return trial(s, i, delays[i]); }))
        add_result(text, s, &f);
    return f;
}

}  // namespace crash
