// Every writing operation survives SIGKILL at each of its calls that change
// a file or a name: the operation is run once whole, its calls counted,
// then run again from the same start once for each call and each side of
// it, killed there by the driver's injector; the next writer then takes
// the locks of its tables, and a fresh process must find every table file
// sound, the tables as they were before or as they are after (or, for a
// run of appends, after any number of them), and nothing left beside
// them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crash_check.h"
#include "crash_ops.h"
#include "driver_runs.h"
#include "outcome.h"
#include "temp_dir.h"

namespace {

using crash::DriverRun;

struct SweepCase {
    const char *op;
    const char *locks;
    long origins;  // of the generator's database: ten arrivals each
};

// As ctest lists the case.
void PrintTo(const SweepCase &c, std::ostream *os) { *os << c.op << ", " << c.locks << " locking, " << c.origins << " origins"; }

std::string case_name(const ::testing::TestParamInfo<SweepCase> &info) {
    return std::string(info.param.op) + "_" + info.param.locks + "_" + std::to_string(info.param.origins);
}

std::vector<SweepCase> sweep_cases() {
    std::vector<SweepCase> cases;
    for (const crash::Operation &op : crash::operations()) {
        // A copy makes a few calls for each record it appends: twelve
        // origins to copy are enough.
        const long origins = op.name == "copy" ? 12 : 30;
        cases.push_back({op.name.c_str(), "local", origins});
        if (op.under_nfs) cases.push_back({op.name.c_str(), "nfs", origins});
    }
    // Long enough that the stretches a deletion keeps are copied by the
    // kernel (copy_file_range) rather than written from memory.
    cases.push_back({"delete", "local", 1200});
    return cases;
}

class CrashSweep : public ::testing::TestWithParam<SweepCase> {
  protected:
    int drive(const std::vector<std::string> &words, const crash::Env &env = {}) {
        last_output = root.file("run");
        return crash::run_driver(DriverRun{LG_CRASH_DRIVER, words, env, last_output});
    }
    std::string last_error() const { return crash::file_text(last_output + ".err"); }

    lgtest::TempDir root;
    std::string last_output;
};

TEST_P(CrashSweep, AKillAtAnyCallLeavesTheTablesBeforeOrAfter) {
    const SweepCase &c = GetParam();
    const crash::Operation &op = crash::operation(c.op);
    const std::string start = root.file("start"), whole = root.file("whole"), calls = root.file("calls");
    ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
    ASSERT_TRUE(crash::exited_ok(drive({"make", start, std::to_string(c.origins), c.locks}))) << last_error();
    ASSERT_TRUE(crash::exited_ok(drive({"setup", op.name, start}))) << last_error();
    crash::Tables tables;
    std::string why;
    ASSERT_TRUE(crash::read_tables(LG_CRASH_DRIVER, start, root.file("read"), &tables, &why)) << why;
    const crash::State before = crash::compared_state(op, tables);

    // The whole run: its calls, and the state after it.
    ASSERT_TRUE(crash::copy_dir(start, whole, &why)) << why;
    ASSERT_TRUE(crash::exited_ok(drive({"run", op.name, whole}, {{"LG_CRASH_CALLS", calls}}))) << last_error();
    std::vector<std::string> names;
    {
        std::istringstream log(crash::file_text(calls));
        for (std::string line; std::getline(log, line);) names.push_back(line.substr(line.find(' ') + 1));
    }
    ASSERT_FALSE(names.empty()) << "the change made no counted call";
    ASSERT_TRUE(crash::recover_and_read(LG_CRASH_DRIVER, op, whole, root.file("read"), &tables, &why)) << why;
    const crash::State after = crash::compared_state(op, tables);
    const std::vector<crash::State> states = crash::possible_states(op.shape, before, after, &why);
    ASSERT_FALSE(states.empty()) << why;

    std::vector<std::string> problems;
    int seen = -1;
    for (const std::string &p : crash::outcome_problems(op, whole, tables, states, {}, &seen))
        problems.push_back("the whole run: " + p);
    const long n = static_cast<long>(names.size());
    for (long k = 1; k <= n; k++) {
        for (const char *when : {"before", "after"}) {
            const std::string at = std::string("killed ") + when + " call " + std::to_string(k) + " of " +
                                   std::to_string(n) + " (" + names[k - 1] + "): ";
            const std::string trial = root.file("trial");
            crash::remove_dir(trial);
            if (!crash::copy_dir(start, trial, &why)) {
                problems.push_back(at + why);
                continue;
            }
            const int status =
                drive({"run", op.name, trial}, {{"LG_CRASH_AT", std::to_string(k)}, {"LG_CRASH_WHEN", when}});
            if (!crash::killed_by_sigkill(status)) {
                problems.push_back(at + "the run " + crash::status_text(status) + ", not killed: " + last_error());
                continue;
            }
            if (!crash::recover_and_read(LG_CRASH_DRIVER, op, trial, root.file("read"), &tables, &why)) {
                problems.push_back(at + why);
                continue;
            }
            for (const std::string &p : crash::outcome_problems(op, trial, tables, states, {}, &seen))
                problems.push_back(at + p);
            // The ends: nothing done before the first call, all of it
            // after the last.
            const bool first = k == 1 && std::string(when) == "before", last = k == n && std::string(when) == "after";
            if (first && seen != 0) problems.push_back(at + "the tables are not as before the change");
            if (last && seen != static_cast<int>(states.size()) - 1)
                problems.push_back(at + "the tables are not as after the change");
        }
    }
    // The count was the whole of the run: a kill past it is never reached.
    crash::remove_dir(root.file("trial"));
    ASSERT_TRUE(crash::copy_dir(start, root.file("trial"), &why)) << why;
    const int past = drive({"run", op.name, root.file("trial")}, {{"LG_CRASH_AT", std::to_string(n + 1)}});
    if (!crash::exited_ok(past)) problems.push_back("a run planned to die past its last call " + crash::status_text(past));

    // The first faults in full; the rest counted.
    std::ostringstream found;
    for (size_t i = 0; i < problems.size() && i < 30; i++) found << "\n  " << problems[i];
    if (problems.size() > 30) found << "\n  ... and " << problems.size() - 30 << " more";
    std::cout << op.name << " (" << c.locks << ", " << c.origins << " origins): " << n << " calls, "
              << 2 * n << " kills, " << problems.size() << " faults\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " faults:" << found.str();
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSweep, ::testing::ValuesIn(sweep_cases()), case_name);

}  // namespace
