// The pager of lgdb show: a listing longer than the terminal it is shown on
// goes through $PAGER (less -S when unset, so that long lines are cut, not
// folded), as a reader scrolls a listing rather than losing its head.
#pragma once

namespace lgdb {

class Pager {
public:
    Pager() = default;
    Pager(const Pager &) = delete;
    Pager &operator=(const Pager &) = delete;
    ~Pager() { finish(); }

    // Sends standard output to the pager from here on when it is a terminal
    // and lines would not fit in it.  An empty $PAGER, or no less to be
    // found along PATH when $PAGER is unset, prints as without a pager.
    void start(long lines);
    // Waits for the pager and gives standard output back; nothing without one.
    void finish();
    // Whether output goes to the pager now.
    bool active() const { return pipe_ != nullptr; }

private:
    int saved_stdout_ = -1;
    void *pipe_ = nullptr;  // the FILE * of popen
};

// The number of lines of the terminal on standard output (its size, else
// $LINES, else 24), or 0 when standard output is no terminal.
long terminal_lines();
// The number of columns of the terminal on standard output (its size, else
// $COLUMNS, else 80), or 0 when standard output is no terminal.
long terminal_columns();

}  // namespace lgdb
