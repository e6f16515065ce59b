// The SQL shell of lgdb sql.  A statement may span lines: lines are
// gathered until sqlite3_complete says the statement is whole, and a
// dot-command is a line of its own between statements.  Line editing and
// history come from readline, the history kept in ~/.lgdb_sql_history.
#include "sql_shell.h"

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "line_editor.h"

namespace lgdb {

namespace {

// Only run_script acts on kFailed, by ending the script; the interactive shell treats it like
// kDone, the message having been printed already.
enum class Dot { kDone, kFailed, kQuit };

// Kept by hand in step with the branches of dot_command.
const char kHelp[] =
    ".headers on|off     a line of column names before the rows, or none\n"
    ".help               this list\n"
    ".mode MODE          columns, csv, tsv, json or lines\n"
    ".quit               leave the shell (also .exit, or the end of input)\n"
    ".schema [TABLE]     the columns and types of every table, or of TABLE\n"
    ".tables             the names of the tables\n"
    ".timer on|off       the time each statement took, after it\n"
    "Statements end with ';' and may span lines.\n";

// Splits on white space and knows no quoting: .schema "my table" gives three words.
std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Reads one column of the result as text, a null becoming an empty string. A query that does not
// compile gives an empty list, the same as one without rows.
std::vector<std::string> query_texts(sqlite3 *db, const char *sql, int column = 0) {
    std::vector<std::string> out;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char *t = sqlite3_column_text(s, column);
        out.emplace_back(t ? reinterpret_cast<const char *>(t) : "");
    }
    sqlite3_finalize(s);
    return out;
}

std::vector<std::string> table_list(sqlite3 *db) {
    // Temporary tables are recorded in a schema table of their own and so are not listed.
    return query_texts(db, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY name");
}

// "CREATE TABLE name (column TYPE, ...);" from the table's columns: the
// stored text of a table of the module names only the module.
void print_schema(sqlite3 *db, const std::string &table) {
    char *sql = sqlite3_mprintf("SELECT name, type FROM pragma_table_info(%Q)", table.c_str());
    // The same query runs twice, once per column, so names[i] and types[i] belong to the same
    // table column.
    const std::vector<std::string> names = query_texts(db, sql, 0), types = query_texts(db, sql, 1);
    sqlite3_free(sql);
    std::printf("CREATE TABLE %s (", table.c_str());
    for (size_t i = 0; i < names.size(); i++)
        std::printf("%s%s%s%s", i ? ", " : "", names[i].c_str(), types[i].empty() ? "" : " ", types[i].c_str());
    std::printf(");\n");
}

// *value changes only when there is exactly one argument and it is on or off, so a mistyped
// command keeps the setting.
bool on_off(const std::vector<std::string> &w, bool *value) {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return false;
    *value = w[1] == "on";
    return true;
}

// The line must begin with the dot: w[0] is read without a test, and a blank line would have no
// first word. Both callers make sure of it with is_dot_line and by cutting leading blanks. Changes
// to state apply from the next statement on.
Dot dot_command(const SqlSession &session, ShellState &state, const std::string &line) {
    const std::vector<std::string> w = words(line);
    const std::string &name = w[0];
    if (name == ".quit" || name == ".exit") return Dot::kQuit;
    if (name == ".help") {
        std::printf("%s", kHelp);
    } else if (name == ".tables") {
        for (const std::string &t : table_list(session.handle())) std::printf("%s\n", t.c_str());
    } else if (name == ".schema") {
        const std::vector<std::string> all = table_list(session.handle());
        if (w.size() > 2) {
            std::fprintf(stderr, "usage: .schema [TABLE]\n");
            return Dot::kFailed;
        }
        // Without an argument nothing is being looked for, so a database with no tables is not an
        // error.
        bool found = w.size() == 1;
        for (const std::string &t : all)
            if (w.size() == 1 || t == w[1]) {
                print_schema(session.handle(), t);
                found = true;
            }
        if (!found) {
            std::fprintf(stderr, "no table %s%s\n", w[1].c_str(), did_you_mean(w[1], all).c_str());
            return Dot::kFailed;
        }
    } else if (name == ".mode") {
        if (w.size() != 2 || !sql_format_known(w[1])) {
            std::fprintf(stderr, "usage: .mode columns|csv|tsv|json|lines\n");
            return Dot::kFailed;
        }
        state.output.format = w[1];
    } else if (name == ".headers") {
        if (!on_off(w, &state.output.header)) {
            std::fprintf(stderr, "usage: .headers on|off\n");
            return Dot::kFailed;
        }
    } else if (name == ".timer") {
        if (!on_off(w, &state.timer)) {
            std::fprintf(stderr, "usage: .timer on|off\n");
            return Dot::kFailed;
        }
    } else {
        std::fprintf(stderr, "no command %s (.help lists them)\n", name.c_str());
        return Dot::kFailed;
    }
    std::fflush(stdout);
    return Dot::kDone;
}

// The time covers everything in sql, the printing of rows included, and is shown after a failure
// too. The steady clock is not moved by changes of the system time.
bool run_statements(const SqlSession &session, const ShellState &state, const std::string &sql, std::string *error) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run_sql(session, sql, state.output, error);
    if (state.timer) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("time: %.3f s\n", took.count());
        std::fflush(stdout);
    }
    return ok;
}

// Inside an unfinished statement a leading dot belongs to the SQL: after "SELECT" a line ".5 + 1;"
// is a number, not a command.
bool is_dot_line(const std::string &pending, const std::string &line) {
    const size_t first = line.find_first_not_of(" \t");
    return pending.empty() && first != std::string::npos && line[first] == '.';
}

// Line ends count as blank because gathered text carries a newline after each line, and input may
// have carriage returns.
bool blank(const std::string &text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string history_file() {
    const char *home = std::getenv("HOME");
    if (!home || !*home) return "";
    return std::string(home) + "/.lgdb_sql_history";
}

}  // namespace

// Errors are printed and the loop goes on; only .quit, .exit or the end of input leaves it. Text
// still pending at the end of input is dropped, whereas run_script runs it.
int run_interactive(const SqlSession &session, ShellState &state) {
    const std::string history = history_file();
    load_history(history);
    std::printf("lgdb sql on %s: .help for the dot-commands, .quit to leave\n", session.database().c_str());
    std::string pending;
    for (;;) {
        std::string line;
        if (!edit_line(pending.empty() ? "lgdb> " : "  ...> ", &line)) break;
        // Remembered before it is run, so that a line with a mistake can be recalled and
        // corrected.
        if (!blank(line)) remember_line(line);
        if (is_dot_line(pending, line)) {
            const size_t first = line.find_first_not_of(" \t");
            if (dot_command(session, state, line.substr(first)) == Dot::kQuit) break;
            continue;
        }
        // The newline is put back because a "--" comment runs to the end of its line; without it
        // the next line would become part of the comment.
        pending += line + "\n";
        // A semicolon within a string or a comment does not complete a statement, so "SELECT ';"
        // goes on to the next line.
        if (!sqlite3_complete(pending.c_str())) continue;
        std::string error;
        if (!run_statements(session, state, pending, &error)) std::fprintf(stderr, "error: %s\n", error.c_str());
        // Cleared after a failure too, or the bad statement would be run again in front of the
        // next one.
        pending.clear();
    }
    std::printf("\n");
    save_history(history);
    return kOk;
}

int run_script(const SqlSession &session, ShellState &state, FILE *in) {
    std::string pending, line;
    long number = 0, first_line = 0;
    char *buffer = nullptr;
    size_t size = 0;
    ssize_t n;
    int status = kOk;
    // getline reuses and enlarges one buffer, so it is freed once, after the loop, which every way
    // out reaches.
    while ((n = getline(&buffer, &size, in)) >= 0) {
        number++;
        line.assign(buffer, static_cast<size_t>(n));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (is_dot_line(pending, line)) {
            const Dot done = dot_command(session, state, line.substr(line.find_first_not_of(" \t")));
            // Status stays kOk and pending is empty here, since a dot line is recognized only
            // between statements; nothing more runs after the loop.
            if (done == Dot::kQuit) break;
            if (done == Dot::kFailed) {
                std::fprintf(stderr, "lgdb: line %ld: the dot-command failed\n", number);
                status = kBadData;
                break;
            }
            continue;
        }
        // Skipping blank lines between statements keeps pending empty, so a dot-command can still
        // follow and first_line falls on real text.
        if (pending.empty() && blank(line)) continue;
        if (pending.empty()) first_line = number;
        pending += line + "\n";
        if (!sqlite3_complete(pending.c_str())) continue;
        std::string error;
        if (!run_statements(session, state, pending, &error)) {
            std::fprintf(stderr, "lgdb: line %ld: %s\n", first_line, error.c_str());
            // The failed text is still in pending after the break; this status is what keeps the
            // code below from running it a second time.
            status = kBadData;
            break;
        }
        pending.clear();
    }
    std::free(buffer);
    // A last statement without its ';' is still run.
    if (status == kOk && !blank(pending)) {
        std::string error;
        if (!run_statements(session, state, pending, &error)) {
            std::fprintf(stderr, "lgdb: line %ld: %s\n", first_line, error.c_str());
            status = kBadData;
        }
    }
    return status;
}

}  // namespace lgdb
