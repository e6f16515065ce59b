// The crash driver: one program, run by the sweep and the random loop in
// child processes, that makes one change on a trial directory (with the
// fault injector of crash_points.h linked in) or plays one of the other
// parts: the maker of the trial's databases, the fresh process that reads
// the tables, the next writer, an appender, a reader.  Each mode takes the
// words after its name and returns the exit status; what went wrong goes
// to standard error.
#pragma once

#include <string>
#include <vector>

#include "crash_check.h"
#include "lg/db.h"

namespace crash {

using Words = std::vector<std::string>;

// DIR/DATABASE opened with mode ("r" or "r+"); false after saying why.
bool open_database(const std::string &path, const char *mode, Dbptr *db);
// DATABASE.TABLE of trial directory dir, opened with mode: the table, or a
// pointer whose table is negative after saying why.
Dbptr open_table(const std::string &dir, const std::string &name, const char *mode);
long count_of(Dbptr t);
// Says that what failed, with the messages registered; false.
bool failed(const char *what);
// The same, as an exit status: 1.
int failure(const char *what);
// The messages registered so far, on standard error; the log is cleared.
void print_registered();
// Runs an lgdb command ("copy", "fixids", "unjoin" and their words)
// through lgdb's own command table, as the lgdb program does: its exit
// status.
int run_lgdb(const Words &words);
// Whether path exists.
bool exists(const std::string &path);
// Table t's file, record size, null record and fields (crash_check.h),
// without its records; false after saying why.
bool describe_table(Dbptr t, Table *table);

// make DIR ORIGINS LOCKS: the generator's database DIR/demo of ORIGINS
// origins (ten arrivals each), its descriptor naming locking mode LOCKS.
int make_trial(const Words &words);
// setup OP DIR: what the change needs before it (marks, views, a first
// copy or unjoin), made unkilled.
int setup_change(const Words &words);
// run OP DIR: the change itself.  With LG_CRASH_READY_FD set, a byte is
// written to that descriptor just before it starts.
int run_change(const Words &words);
// loop OP DIR ROUNDS [STATEDIR]: crunch (marking every kLoopStride-th
// record not appended by another process before each round) or sort in
// place (by sta and time, then by arid, in turn) ROUNDS times; with
// STATEDIR, the table after each round, and before the first, written to
// STATEDIR/state.N (meant for a run with no appenders).
int change_loop(const Words &words);

// snapshot DIR: every table of each database of the trial, read through
// the library, on standard output (snapshot_text of crash_check.h).
int snapshot(const Words &words);
// recover DIR TABLE...: the next writer: opens each DATABASE.TABLE for
// writing and takes its lock, changing nothing.
int recover(const Words &words);
// append DIR TABLE ID ACKFILE STOPFILE: appends records tagged apID.I
// until STOPFILE exists, a line (ack_line) in ACKFILE after each append
// that succeeded; a byte on LG_CRASH_READY_FD after the first.
int append_loop(const Words &words);
// read DIR TABLE KIND STATES STOPFILE OUTFILE: reads the table whole again
// and again until STOPFILE exists, each snapshot, less what appenders
// added, checked against the reader states in STATES; in OUTFILE a line
// "reads N wrong_counts N mixed_rows N zero_bytes N half_marked N" and the
// first faults, one a line.  KIND scan keeps the database open and counts the table before
// each pass; KIND fresh opens it anew for each (as lgdb count and show do).
int read_loop(const Words &words);

// calls DIR: makes each of the counted calls once, in the order of
// crash_points.h, on files in DIR.
int make_each_call(const Words &words);

}  // namespace crash
