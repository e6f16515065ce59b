// lgdb merge: every record of chosen tables of one database added to
// another by the library's checked merge, with a line per table telling
// how many were added, were there already, or conflicted.
//
// The merge says what became of each record only on standard error (one
// line per record, and its reports), so the command runs it one table at a
// time in a child process whose standard error is a pipe, reads those lines
// back and passes on the ones the user should see.  In a child, a merge that
// ends the process (ids run out) still has its last words read and shown,
// and each table's reports are shown in full, none taken for a repeat of
// another table's.  Added records are the growth of the output table; the
// rest of the per-record lines are records already present; a conflict is a
// "conflicted with record" report; what is left of the selection failed.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "progress.h"

namespace lgdb {

namespace {

long record_count(Dbptr table) {
    long n = 0;
    return dbquery(table, dbRECORD_COUNT, &n) < 0 ? -1 : n;
}

Dbptr table_of(Dbptr db, const std::string &name) {
    return dblookup(db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
}

// A database that must exist, opened read-write: 0, or 1 with the reason
// registered.  Opened before the input, which may be the same database
// and would share its mode.
int open_existing(const std::string &name, Dbptr *db) {
    if (open_for_update(name.c_str(), db) != 0) return 1;
    Arr *files = nullptr;
    if (!is_file(name.c_str()) && (dbquery(*db, dbDATABASE_FILES, &files) < 0 || cntarr(files) == 0)) {
        elog_log(0, "no database %s to merge into: there is neither a descriptor file nor a table file of that name\n",
                 name.c_str());
        dbclose(*db);
        return 1;
    }
    return 0;
}

// Table `name` of db, to be written: there, and writable where its file is
// or is to be made.  0, or 1 with the reason registered.
int check_writable(Dbptr db, const std::string &database, const std::string &name) {
    Dbptr table = table_of(db, name);
    if (table.table < 0) {
        elog_log(0, "no table %s in database %s%s\n", name.c_str(), database.c_str(),
                 did_you_mean(name, table_names(db)).c_str());
        return 1;
    }
    long writable = 0, database_writable = 0;
    char *dir = nullptr;
    if (record_count(table) < 0 || dbquery(db, dbDATABASE_IS_WRITEABLE, &database_writable) < 0 ||
        dbquery(table, dbTABLE_IS_WRITEABLE, &writable) != 0 || dbquery(table, dbTABLE_DIRNAME, &dir) < 0)
        return 1;
    if (!database_writable || !writable || (dir && *dir && access(dir, W_OK) != 0)) {
        char *file = nullptr;
        dbquery(table, dbTABLE_FILENAME, &file);
        elog_log(0, "cannot merge into database %s: table %s (%s) is read-only\n", database.c_str(), name.c_str(),
                 file ? file : "");
        return 1;
    }
    return 0;
}

// Runs body in a child process and reads what it writes on standard error
// into text: true when the child ended normally.  false, with the reason
// registered, when it could not be started.
bool run_in_child(const std::function<void()> &body, std::string *text, bool *ended, Progress *progress) {
    int ends[2];
    if (pipe(ends) != 0) {
        elog_log(1, "cannot follow the merge");
        return false;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid < 0) {
        elog_log(1, "cannot follow the merge");
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        dup2(ends[1], 2);
        close(ends[1]);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    close(ends[1]);
    char buffer[4096];
    ssize_t n;
    long lines = 0;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) {
            // One line per record merged: their count is how far it has come.
            lines += static_cast<long>(std::count(buffer, buffer + n, '\n'));
            progress->update(lines);
            text->append(buffer, static_cast<size_t>(n));
        }
    close(ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return true;
}

struct Tally {
    long lines = 0;      // records added or found present
    long conflicts = 0;  // records that conflicted in the output
    long diverted = 0;   // of those, kept in the conflicts database
};

// Reads blanks, then a number, from text at *at: false when there is no
// number there.
bool read_number(std::string_view text, size_t *at) {
    size_t i = *at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
    const size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) i++;
    if (i == digits) return false;
    *at = i;
    return true;
}

// Reads blanks, then word, from text at *at.
bool read_word(std::string_view text, size_t *at, std::string_view word) {
    size_t i = *at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    if (text.substr(i, word.size()) != word) return false;
    *at = i + word.size();
    return true;
}

// What a line of the merge says of one record: "N -> R" (added or
// present as R), "N -> conflict #R" (kept in the conflicts database), or
// neither.  Each is the whole line.
enum class RecordLine { none, merged, diverted };
RecordLine record_line(std::string_view line) {
    size_t at = 0;
    if (!read_number(line, &at) || !read_word(line, &at, "->")) return RecordLine::none;
    const bool diverted = read_word(line, &at, "conflict") && read_word(line, &at, "#");
    if (!diverted) {
        at = 0;
        read_number(line, &at);
        read_word(line, &at, "->");
    }
    if (!read_number(line, &at) || at != line.size()) return RecordLine::none;
    return diverted ? RecordLine::diverted : RecordLine::merged;
}

// Reads the merge's lines: counts them, and passes on the reports, and
// with verbose everything.
Tally read_lines(const std::string &text, bool verbose) {
    Tally tally;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        bool report = false;
        const RecordLine said = record_line(line);
        if (said == RecordLine::diverted) {
            tally.diverted++;
        } else if (said == RecordLine::merged) {
            tally.lines++;
        } else if (line.find(" conflicted with record #") != std::string::npos) {
            if (line.find(" in conflict database") == std::string::npos) tally.conflicts++;
            report = true;
        } else if (line.find(": selected ") == std::string::npos) {
            report = true;
        }
        if (report || verbose) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    return tally;
}

}  // namespace

int cmd_merge(const Args &args) {
    const std::string &in_name = args.positional[0], &out_name = args.positional[1];
    const char *conflicts_name = args.value("--conflicts");
    const bool verbose = args.has("-v");

    Dbptr in, out, conflicts = dbinvalid();
    if (open_existing(out_name, &out) != 0) return kBadData;
    if (conflicts_name && open_existing(conflicts_name, &conflicts) != 0) return kBadData;
    if (open_database(in_name.c_str(), &in) != 0) return kBadData;

    std::vector<std::string> tables = words_of(args.values("--tables"));
    const bool named = !tables.empty();
    if (!named) {
        for (const std::string &name : table_names(in))
            if (record_count(table_of(in, name)) > 0) tables.push_back(name);
    }
    // Everything is checked before the first record is added.
    for (const std::string &name : tables) {
        Dbptr table = table_of(in, name);
        if (table.table < 0) {
            elog_log(0, "no table %s in database %s%s\n", name.c_str(), in_name.c_str(),
                     did_you_mean(name, table_names(in)).c_str());
            return kBadData;
        }
        if (check_table_file(table) != 0) return kBadData;
        if (check_writable(out, out_name, name) != 0) return kBadData;
        if (conflicts_name && check_writable(conflicts, conflicts_name, name) != 0) return kBadData;
    }

    // Said once, before the first record, for each database written.
    note_no_locking(out, out_name);
    if (conflicts_name) note_no_locking(conflicts, conflicts_name);
    long unmerged = 0;
    for (const std::string &name : tables) {
        const long selected = record_count(table_of(in, name));
        Arr *records = newarr(nullptr);
        Stbl *set = newstbl(nullptr);
        for (long n = 0; n < selected; n++) addstbl(set, reinterpret_cast<void *>(static_cast<intptr_t>(n)));
        setarr(records, name.c_str(), set);

        const Dbptr target = table_of(out, name);
        const long before = record_count(target);
        std::string text;
        bool ended = false;
        // The child's reasons for refusals and conflicts are its own to
        // print, with -v.
        Progress progress("merging " + name, selected);
        const bool followed = run_in_child(
            [&] {
                dbadd2db(in, records, verbose ? 3 : 2, out, conflicts);
                if (verbose) print_messages(stderr);
            },
            &text, &ended, &progress);
        progress.clear();
        freearr(records, nullptr);
        freestbl(set, nullptr);
        if (!followed) return kBadData;
        const long after = record_count(target);

        const Tally tally = read_lines(text, verbose);
        const long added = after - before;
        const long failed = selected - tally.lines - tally.conflicts;
        std::printf("%s: %ld added, %ld already present, %ld in conflict", name.c_str(), added, tally.lines - added,
                    tally.conflicts);
        if (conflicts_name) std::printf(" (%ld kept in %s)", tally.diverted, conflicts_name);
        if (failed > 0) std::printf(", %ld failed", failed);
        std::printf("\n");
        unmerged += failed + tally.conflicts - tally.diverted;
        if (!ended) {
            elog_log(0, "the merge of table %s ended before its last record\n", name.c_str());
            return kBadData;
        }
    }
    std::fflush(stdout);
    // One database named twice is one open database, closed once.
    dbclose(in);
    if (out.database != in.database) dbclose(out);
    if (conflicts_name && conflicts.database != in.database && conflicts.database != out.database)
        dbclose(conflicts);
    return unmerged > 0 ? kBadData : kOk;
}

}  // namespace lgdb
