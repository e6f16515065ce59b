// The driver's parts that run beside a change in other processes: an
// appender, which says which appends succeeded, and a reader, which checks
// each whole read of a table against the states it may be in.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "crash_check.h"
#include "crash_ops.h"
#include "crash_points.h"
#include "driver.h"
#include "reader_states.h"

namespace crash {

namespace {

// Whoever started the driver may pass the number of an open descriptor in the environment and wait
// for one byte on it; without the variable nothing is sent.
void say_ready() {
    if (const char *ready = std::getenv("LG_CRASH_READY_FD")) crash::uncounted_write(std::atoi(ready), "r", 1);
}

// The load date every appended record carries, so that it reads back
// exactly as acknowledged.
constexpr double kAppendedLoadDate = 1.8e9;

}  // namespace

// Appends one record a turn until the stop file exists, which is looked for only between turns, so
// an append once begun is also acknowledged. The exit code is 2 for a wrong number of words and
// nonzero for any failure on the way.
int append_loop(const Words &words) {
    if (words.size() != 5) return 2;
    const std::string &dir = words[0], &name = words[1], &id = words[2], &acks = words[3], &stop = words[4];
    Dbptr t = open_table(dir, name, "r+");
    if (t.table < 0) return 1;
    Table table;
    if (!describe_table(t, &table)) return 1;
    const int ack_fd = open(acks.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (ack_fd < 0) return failure("opening the acknowledgements");
    // Each appender's times apart from every other's and from the tables'.
    const double first_time = 2.1e9 + 1e6 * std::atof(id.c_str());
    // The record is made up in the scratch record and read back before it is added, so the bytes
    // acknowledged are those handed to dbadd. Storing the null record first clears what the last
    // turn left in the fields.
    Dbptr scratch = t;
    scratch.record = dbSCRATCH;
    std::string record(static_cast<size_t>(table.size) + 1, '\0');
    for (long i = 0; !exists(stop); i++) {
        const std::string tag = std::string(kAppendTag) + id + "." + std::to_string(i);
        if (dbput(scratch, const_cast<char *>(table.null.c_str())) != 0 ||
            dbputv(scratch, nullptr, "time", first_time + static_cast<double>(i), "auth", tag.c_str(), "lddate",
                   kAppendedLoadDate, nullptr) != 0 ||
            dbget(scratch, record.data()) != 0)
            return failure("making an appended record");
        // The add comes before the acknowledgement. A kill between the two leaves a record nobody
        // acknowledged, which the checks allow; the other way round, an append that never happened
        // would be reported missing.
        const long number = dbadd(t, record.data());
        if (number < 0) return failure("dbadd");
        const std::string line = ack_line(Ack{tag, number, record.substr(0, static_cast<size_t>(table.size))});
        if (!crash::uncounted_write(ack_fd, line.data(), line.size())) return failure("acknowledging");
        // Ready means one append is in the table and acknowledged, not merely that the table is
        // open.
        if (i == 0) say_ready();
    }
    return 0;
}

// A scan reader keeps its table open over all its reads, while a fresh one closes and reopens it
// for each. Both sort the records into appended ones, checked by their form, and the rest, which
// must fit one of the states.
int read_loop(const Words &words) {
    if (words.size() != 6) return 2;
    const std::string &dir = words[0], &name = words[1], &kind = words[2], &states_file = words[3],
                      &stop = words[4], &out = words[5];
    if (kind != "scan" && kind != "fresh") return 2;
    ReaderStates states;
    std::string why;
    if (!read_reader_states(states_file, &states, &why)) {
        std::fprintf(stderr, "crash driver: %s\n", why.c_str());
        return 1;
    }
    long reads = 0, wrong_counts = 0, mixed_rows = 0, zero_bytes = 0, half_marked = 0;
    std::vector<std::string> faults;
    std::optional<std::string> marking_seen;
    Dbptr t = dbinvalid();
    Table table;
    bool ready = false;
    while (!exists(stop)) {
        // On the first turn the pointer is still invalid and there is nothing to close.
        if (kind == "fresh" && t.database >= 0) dbclose(t);
        if (kind == "fresh" || t.table < 0) {
            t = open_table(dir, name, "r");
            if (t.table < 0 || !describe_table(t, &table)) return 1;
        }
        // The count first, as lgdb count and show ask it; it moves a
        // reader that stayed on a replaced file to the new one.
        const long n = count_of(t);
        std::vector<std::string> base;
        std::string record(static_cast<size_t>(table.size) + 1, '\0');
        std::string fault;
        bool zero = false, mixed = false;
        Dbptr r = t;
        // The count is fixed before the first record is read, so records appended meanwhile wait
        // for the next read.
        for (r.record = 0; r.record < n; r.record++) {
            if (dbget(r, record.data()) != 0) return failure("dbget");
            const std::string whole = record.substr(0, static_cast<size_t>(table.size));
            if (whole.find('\0') != std::string::npos) zero = true;
            if (!is_appended(table, whole))
                base.push_back(whole);
            else if (!appended_form(table, whole) && !mixed) {
                // Only the first malformed append is described. It settles the read as mixed, so
                // the fit to the states is skipped below and the read counts once.
                mixed = true;
                fault = "appended record " + std::to_string(r.record) + " is not as appended: " + whole;
            }
        }
        reads++;
        if (zero) {
            zero_bytes++;
            if (fault.empty()) fault = "a record holding a zero byte";
        }
        if (!mixed) {
            const Fit fit = fit_states(base, states, &why);
            if (fit == Fit::wrong_count) wrong_counts++;
            if (fit == Fit::mixed_row) mixed = true;
            // A record caught while marked is counted apart and is no fault; the first one seen is
            // kept for the summary.
            if (fit == Fit::half_marked) {
                half_marked++;
                if (!marking_seen) marking_seen = "read " + std::to_string(reads) + ": " + why;
            } else if (fit != Fit::whole && fault.empty()) {
                fault = why;
            }
        }
        if (mixed) mixed_rows++;
        // Three faults are kept in full; the counts cover the rest.
        if (!fault.empty() && faults.size() < 3) faults.push_back("read " + std::to_string(reads) + ": " + fault);
        // Readiness is told after the first whole read, so a change started on that signal meets a
        // reader already at work.
        if (!ready) {
            say_ready();
            ready = true;
        }
    }
    std::ofstream summary(out, std::ios::trunc);
    summary << "reads " << reads << " wrong_counts " << wrong_counts << " mixed_rows " << mixed_rows << " zero_bytes "
            << zero_bytes << " half_marked " << half_marked << "\n";
    // The counts take the first line, the faults follow, and the marking seen, if any, comes last.
    for (const std::string &fault : faults) summary << fault << "\n";
    if (marking_seen) summary << *marking_seen << "\n";
    return summary ? 0 : 1;
}

}  // namespace crash
