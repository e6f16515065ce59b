// The changes the driver makes, each named in crash_ops.cpp: compaction,
// deletion, sorting in place, truncation, appends and a merge in batches
// through the library;
// copying, renumbering ids and overwriting with unjoin through lgdb's
// command table.  What a change needs first is made by setup in a process
// of its own, so that the driven process does the change alone.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "crash_check.h"
#include "crash_ops.h"
#include "crash_points.h"
#include "driver.h"

namespace crash {

namespace {

// Whether record r of t was added by an appender (crash_ops.h).
bool appended_record(Dbptr t, long r) {
    char auth[64] = "";
    t.record = r;
    return dbgetv(t, nullptr, "auth", auth, nullptr) == 0 && std::string(auth).rfind(kAppendTag, 0) == 0;
}

// Marks every stride-th record of t not added by an appender, counting
// those alone; the arids of those marked when asked.
bool mark_every(Dbptr t, long stride, std::set<long> *arids = nullptr) {
    const long n = count_of(t);
    long position = 0;
    for (t.record = 0; t.record < n; t.record++) {
        if (appended_record(t, t.record) || !marked_at(position++, stride)) continue;
        long arid = -1;
        if (arids && dbgetv(t, nullptr, "arid", &arid, nullptr) == 0) arids->insert(arid);
        if (dbmark(t) != 0) return failed("dbmark");
    }
    return true;
}

// Renumbering needs gaps: every third arrival goes, with the associations
// that name it, so that no association names an arrival that is not there.
bool make_arid_gaps(const std::string &dir) {
    Dbptr arrival = open_table(dir, "demo.arrival", "r+");
    if (arrival.table < 0) return false;
    Dbptr assoc = dblookup(arrival, nullptr, const_cast<char *>("assoc"), nullptr, nullptr);
    std::set<long> gone;
    if (assoc.table < 0 || !mark_every(arrival, kSweepStride, &gone)) return false;
    const long n = count_of(assoc);
    for (assoc.record = 0; assoc.record < n; assoc.record++) {
        long arid = -1;
        if (dbgetv(assoc, nullptr, "arid", &arid, nullptr) != 0) return failed("dbgetv");
        if (gone.count(arid) && dbmark(assoc) != 0) return failed("dbmark");
    }
    assoc.record = arrival.record = dbALL;
    if (dbcrunch(arrival) < 0 || dbcrunch(assoc) < 0) return failed("dbcrunch");
    return true;
}

// The descriptor of database name made like demo's, with its locking.
bool same_descriptor(const std::string &dir, const std::string &name) {
    std::ifstream in(dir + "/demo");
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream out(dir + "/" + name, std::ios::trunc);
    out << text.str();
    return in && static_cast<bool>(out);
}

// Standard input read from path, as a shell redirection gives it.
bool input_from(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || dup2(fd, 0) != 0) {
        std::fprintf(stderr, "crash driver: can't read %s\n", path.c_str());
        return false;
    }
    close(fd);
    return true;
}

// Two views of the join of origin, assoc and arrival, over the first and
// the last fifteenth of the origins (two at least): what unjoin writes
// first, and what overwrites it.  Small, since unjoin writes each record
// with a call of its own and the sweep kills it at each.
bool write_views(const std::string &dir) {
    Dbptr origin = open_table(dir, "demo.origin", "r");
    if (origin.table < 0) return false;
    Dbptr assoc = dblookup(origin, nullptr, const_cast<char *>("assoc"), nullptr, nullptr);
    Dbptr arrival = dblookup(origin, nullptr, const_cast<char *>("arrival"), nullptr, nullptr);
    Dbptr joined = dbjoin(origin, assoc, nullptr, nullptr, 0, nullptr, nullptr);
    if (joined.table >= 0) joined = dbjoin(joined, arrival, nullptr, nullptr, 0, nullptr, nullptr);
    if (joined.table < 0) return failed("dbjoin");
    const long n = count_of(origin), part = std::max(2L, n / 15);
    const std::string first = "orid <= " + std::to_string(part);
    const std::string last = "orid > " + std::to_string(n - part);
    for (const auto &[name, expression] : {std::pair{"view.a", first}, std::pair{"view.b", last}}) {
        Dbptr view = dbsubset(joined, const_cast<char *>(expression.c_str()), nullptr);
        FILE *f = std::fopen((dir + "/" + name).c_str(), "w");
        const bool written = view.table >= 0 && count_of(view) > 0 && f && dbwrite_view(view, f) == 0;
        if (f) std::fclose(f);
        if (!written) return failed("writing a view");
    }
    dbclose(origin);
    return true;
}

bool sort_by(Dbptr t, std::initializer_list<const char *> names) {
    Tbl *keys = newtbl(0);
    for (const char *name : names) pushtbl(keys, const_cast<char *>(name));
    const bool sorted = dbsort_in_place(t, keys, 0) == 0;
    freetbl(keys, nullptr);
    return sorted || failed("dbsort_in_place");
}

// A few appends, each with an arid of its own so that no id is drawn, and
// a load date of its own so that every run appends the same bytes.
bool append_batch(Dbptr t) {
    for (long i = 0; i < 5; i++) {
        if (dbaddv(t, nullptr, "sta", "CRASH", "time", 1.9e9 + static_cast<double>(i), "arid", 8000000L + i, "chan",
                   "BHZ", "iphase", "P", "auth", "batch", "lddate", 1.8e9, nullptr) < 0)
            return failed("dbaddv");
    }
    return true;
}

// Every origin of demo merged into dst, whose origin table is empty or
// holds what appenders added: checked insertion in batches, the records
// accepted written together.
bool merge_origins(const std::string &dir) {
    Dbptr in{}, out{};
    if (!open_database(dir + "/demo", "r", &in) || !open_database(dir + "/dst", "r+", &out)) return false;
    Dbptr origin = dblookup(in, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
    Arr *records = newarr(nullptr);
    Stbl *set = newstbl(nullptr);
    for (long r = 0, n = count_of(origin); r < n; r++) addstbl(set, reinterpret_cast<void *>(static_cast<intptr_t>(r)));
    setarr(records, "origin", set);
    dbadd2db(in, records, 0, out, dbinvalid());
    freearr(records, nullptr);
    freestbl(set, nullptr);
    return true;
}

int status(bool ok) { return ok ? 0 : 1; }

}  // namespace

int setup_change(const Words &words) {
    if (words.size() != 2) return 2;
    const std::string &op = operation(words[0]).name, &dir = words[1];
    if (op == "crunch") {
        Dbptr t = open_table(dir, "demo.arrival", "r+");
        return status(t.table >= 0 && mark_every(t, kSweepStride));
    }
    if (op == "fixids") return status(make_arid_gaps(dir));
    if (op == "copy") {
        if (!same_descriptor(dir, "dst")) return 1;
        return run_lgdb({"copy", dir + "/demo.origin", dir + "/dst.origin"});
    }
    if (op == "merge") return status(same_descriptor(dir, "dst"));
    if (op == "unjoin") {
        if (!write_views(dir) || !same_descriptor(dir, "new") || !input_from(dir + "/view.a")) return 1;
        return run_lgdb({"unjoin", "-", dir + "/new"});
    }
    return 0;
}

int run_change(const Words &words) {
    if (words.size() != 2) return 2;
    const Operation &operation_run = operation(words[0]);
    const std::string &op = operation_run.name, &dir = words[1];
    Dbptr t = dbinvalid();
    long half = -1;
    if (op == "crunch" || op == "delete" || op == "sort" || op == "truncate" || op == "append") {
        t = open_table(dir, "demo.arrival", "r+");
        if (t.table < 0) return 1;
        // Half of the records no appender added, which come first: the
        // same record whatever appenders add meanwhile.
        long own = 0;
        for (long r = 0, n = count_of(t); r < n; r++) own += appended_record(t, r) ? 0 : 1;
        half = own / 2;
    }
    if (op == "unjoin" && !input_from(dir + "/view.b")) return 1;
    if (const char *ready = std::getenv("LG_CRASH_READY_FD")) crash::uncounted_write(std::atoi(ready), "r", 1);

    if (op == "crunch") return status(dbcrunch(t) >= 0 || failed("dbcrunch"));
    if (op == "delete") {
        t.record = half;
        return status(dbdelete(t) == 0 || failed("dbdelete"));
    }
    if (op == "sort") return status(sort_by(t, {"sta", "time"}));
    if (op == "truncate") return status(dbtruncate(t, half) == 0 || failed("dbtruncate"));
    if (op == "append") return status(append_batch(t));
    if (op == "copy") return run_lgdb({"copy", dir + "/demo.origin", dir + "/dst.origin"});
    if (op == "merge") return status(merge_origins(dir));
    if (op == "fixids") return run_lgdb({"fixids", dir + "/demo", "arid"});
    if (op == "unjoin") return run_lgdb({"unjoin", "-", dir + "/new", "--overwrite"});
    return 2;
}

int change_loop(const Words &words) {
    if (words.size() < 3) return 2;
    const std::string &op = words[0], &dir = words[1];
    const long rounds = std::strtol(words[2].c_str(), nullptr, 10);
    const std::string statedir = words.size() > 3 ? words[3] : "";
    if (op != "crunch" && op != "sort") return 2;
    Dbptr t = open_table(dir, "demo.arrival", "r+");
    if (t.table < 0) return 1;
    long size = 0;
    dbquery(t, dbRECORD_SIZE, &size);
    auto keep_state = [&](long round) {
        if (statedir.empty()) return true;
        std::string record(static_cast<size_t>(size) + 1, '\0');
        std::ofstream out(statedir + "/state." + std::to_string(round), std::ios::binary | std::ios::trunc);
        Dbptr r = t;
        const long n = count_of(t);
        for (r.record = 0; r.record < n; r.record++) {
            if (dbget(r, record.data()) != 0) return failed("dbget");
            out.write(record.data(), size);
        }
        return static_cast<bool>(out) || failed("writing a state");
    };
    if (!keep_state(0)) return 1;
    if (const char *ready = std::getenv("LG_CRASH_READY_FD")) crash::uncounted_write(std::atoi(ready), "r", 1);
    for (long round = 1; round <= rounds; round++) {
        bool done;
        if (op == "crunch") {
            done = mark_every(t, kLoopStride);
            t.record = dbALL;
            done = done && (dbcrunch(t) >= 0 || failed("dbcrunch"));
        } else {
            done = round % 2 ? sort_by(t, {"sta", "time"}) : sort_by(t, {"arid"});
        }
        if (!done || !keep_state(round)) return 1;
    }
    return 0;
}

}  // namespace crash
