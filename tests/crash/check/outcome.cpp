// The check of what a driven change left (outcome.h).
#include "outcome.h"

#include <algorithm>

#include "driver_runs.h"

namespace crash {

// Turns what a driven change left on disk into a list of faults. Driver processes do the reading:
// an optional recover run comes first, then a snapshot run whose standard output is parsed into
// tables. Those tables are checked as raw files, then against the acknowledged appends, then
// against the allowed states, and last the directory is searched for leftovers.
bool read_tables(const std::string &driver, const std::string &dir, const std::string &output, Tables *tables,
                 std::string *why) {
    const int status = run_driver({driver, {"snapshot", dir}, {}, output});
    if (!exited_ok(status)) {
        *why = "the snapshot " + status_text(status) + ": " + file_text(output + ".err");
        return false;
    }
    return parse_snapshot(file_text(output + ".out"), tables, why);
}

bool recover_and_read(const std::string &driver, const Operation &op, const std::string &dir,
                      const std::string &output, Tables *tables, std::string *why) {
    std::vector<std::string> words{"recover", dir};
    words.insert(words.end(), op.tables.begin(), op.tables.end());
    // The appended table is passed once only, whether or not the change itself touches it.
    if (std::find(op.tables.begin(), op.tables.end(), op.appended) == op.tables.end()) words.push_back(op.appended);
    const int status = run_driver({driver, words, {}, output});
    if (!exited_ok(status)) {
        *why = "the next writer " + status_text(status) + ": " + file_text(output + ".err");
        return false;
    }
    // The snapshot reuses the same output name, so it overwrites the recover run's files. Their
    // error text has to be read before this point.
    return read_tables(driver, dir, output, tables, why);
}

State compared_state(const Operation &op, const Tables &tables) { return state_of(tables, op.tables, op.stamped); }

std::vector<std::string> outcome_problems(const Operation &op, const std::string &dir, const Tables &tables,
                                          const std::vector<State> &states, const std::vector<Ack> &acks,
                                          int *seen) {
    std::vector<std::string> problems = file_problems(tables);
    // A working copy: the appenders' records are taken out of it below, because the allowed states
    // don't contain them and the comparison would otherwise fail.
    State state = compared_state(op, tables);
    const auto appended = tables.find(op.appended);
    if (appended != tables.end() && state.count(op.appended)) {
        const std::vector<std::string> faults =
            take_out_appends(state, op.appended, appended->second, acks, op.removes_appends);
        problems.insert(problems.end(), faults.begin(), faults.end());
    } else if (!acks.empty()) {
        // A missing table is a fault here only if some append to it was acknowledged. Without
        // acknowledgements, the comparison of states decides.
        problems.push_back("table " + op.appended + ", which appenders were told they added to, is not there");
    }
    *seen = state_index(state, states);
    if (*seen < 0) problems.push_back("the tables are in no state the change may leave: " + mismatch(state, states));
    for (const std::string &name : debris(dir)) problems.push_back("left behind: " + name);
    return problems;
}

}  // namespace crash
