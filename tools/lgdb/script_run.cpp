// Running a processing script line by line (contract in script_run.h).
// dbprocess is handed one line at a time with the script's verbosity, so
// that its results are the ones it makes of the whole script, and lgdb
// knows the line that failed and the view before it; the library only
// returns an invalid pointer then.
#include "script_run.h"

#include <algorithm>

#include "early_subset.h"
#include "lgdb.h"

namespace lgdb {

namespace {

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t", at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return out;
}

// The text after the operator word, blanks around it trimmed.
std::string rest_of(const std::string &text) {
    size_t at = text.find_first_not_of(" \t");
    at = text.find_first_of(" \t", at);
    if (at == std::string::npos) return "";
    at = text.find_first_not_of(" \t", at);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find_last_not_of(" \t") + 1 - at);
}

// The operators that want an argument, and those whose first word (after
// -o for the joins) names a table of the database.
bool wants_argument(const std::string &verb) {
    return verb != "dbsort" && verb != "dbungroup" && verb != "dbselect" && verb != "verbose";
}
bool names_table(const std::string &verb) {
    return verb == "dbopen" || verb == "dbjoin" || verb == "dbleftjoin" || verb == "dbnojoin" || verb == "dbtheta" ||
           verb == "dbsever" || verb == "dbseparate";
}

std::string where(const std::string &script, const ScriptLine &line) {
    return script + " line " + std::to_string(line.number) + " '" + line.text + "'";
}

// What can be told of a line before anything runs: its operator, its
// argument, the table it names.  False with the reason registered.
bool check_line(Dbptr db, const std::string &script, const ScriptLine &line) {
    const std::vector<std::string> w = words(line.text);
    const std::string &verb = w[0];
    const std::vector<std::string> &verbs = script_verbs();
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end()) {
        elog_log(0, "%s: no operator %s%s\n", where(script, line).c_str(), verb.c_str(),
                 did_you_mean(verb, verbs).c_str());
        return false;
    }
    size_t arg = 1;
    if ((verb == "dbjoin" || verb == "dbleftjoin") && w.size() > 1 && w[1] == "-o") arg = 2;
    if (wants_argument(verb) && w.size() <= arg) {
        elog_log(0, "%s: %s wants %s\n", where(script, line).c_str(), verb.c_str(),
                 names_table(verb) ? "a TABLE" : verb == "dbunjoin" ? "a DATABASE" : "its argument");
        return false;
    }
    if (!names_table(verb)) return true;
    // dbopen, dbsever and dbseparate take the whole rest as the name.
    const std::string table = verb == "dbopen" || verb == "dbsever" || verb == "dbseparate" ? rest_of(line.text) : w[arg];
    if (!plain_name(table) || table.find('.') != std::string::npos) return true;
    if (dblookup(db, nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr).table >= 0) return true;
    char *schema = nullptr;
    dbquery(db, dbSCHEMA_NAME, &schema);
    elog_log(0, "%s: no table %s in schema %s%s\n", where(script, line).c_str(), table.c_str(), schema ? schema : "",
             did_you_mean(table, table_names(db)).c_str());
    return false;
}

// What only the view the line works on can tell: the keys of a sort or
// a group, the fields of a subset, the table a view drops or keeps.
bool check_on_view(Dbptr current, const std::string &script, const ScriptLine &line) {
    std::vector<std::string> w = words(line.text);
    const std::string verb = w[0];
    w.erase(w.begin());
    if (verb == "dbsort" || verb == "dbgroup") {
        while (verb == "dbsort" && !w.empty() && w[0][0] == '-') w.erase(w.begin());
        const std::string purpose =
            std::string(verb == "dbsort" ? " to sort on" : " to group by") + " (" + where(script, line) + ")";
        return check_field_names(current, w, purpose.c_str());
    }
    if (verb == "dbsubset") {
        const std::string expression = rest_of(line.text);
        Expression *tree = nullptr;
        if (compile_expression(current, expression.c_str(), &tree, dbBOOLEAN) == dbINVALID) return false;
        dbex_free(tree);
        return true;
    }
    if (verb == "dbsever" || verb == "dbseparate") {
        const std::string table = rest_of(line.text);
        long view = 0;
        Tbl *tables = nullptr;
        if (dbquery(current, dbTABLE_IS_VIEW, &view) != 0 || !view || dbquery(current, dbVIEW_TABLES, &tables) != 0)
            return true;
        std::vector<std::string> names;
        for (long i = 0; i < maxtbl(tables); i++) names.push_back(static_cast<char *>(gettbl(tables, i)));
        if (std::find(names.begin(), names.end(), table) != names.end()) return true;
        elog_log(0, "%s: %s has no table %s%s\n", where(script, line).c_str(), table_words(current).c_str(),
                 table.c_str(), did_you_mean(table, names).c_str());
        return false;
    }
    return true;
}

long records_of(Dbptr db) {
    // Asked of the table, whatever record or field the pointer is left at.
    db.field = dbALL;
    db.record = dbALL;
    long n = 0;
    dbquery(db, dbRECORD_COUNT, &n);
    return n;
}

// The last line of a failed run: which line, and what was there before it.
void say_failed(Dbptr before, bool from_database, const std::string &script, const ScriptLine &line,
                const ScriptLine *good) {
    std::string held;
    if (good)
        held = "the result of line " + std::to_string(good->number) + " held " +
               std::to_string(records_of(before)) + " records of " + table_words(before);
    else if (from_database)
        held = "no line before it made a view";
    else
        held = "the view read from standard input held " + std::to_string(records_of(before)) + " records of " +
               table_words(before);
    elog_log(0, "%s failed, so nothing is handed on; %s\n", where(script, line).c_str(), held.c_str());
}

// Runs the lines from lines[at] that joins_then_subset found with the
// conditions moved before the joins: true with *current the subset's view
// (the view the lines give one by one, row for row), false when that
// does not apply or the view is empty, for the lines to be run one by one.
bool run_joins_early(Dbptr *current, const std::vector<ScriptLine> &lines, size_t at, size_t count) {
    std::vector<Dbptr> operands = {*current};
    for (size_t i = at; i + 1 < at + count; i++) {
        const std::string table = words(lines[i].text)[1];
        const Dbptr other = dblookup(*current, nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
        if (other.table < 0) return false;
        operands.push_back(other);
    }
    // dbprocess stops at the first empty view, which may come before the
    // subset: only a view with rows says that none of the joins was empty.
    return join_with_early_subsets(operands, rest_of(lines[at + count - 1].text), current, true);
}

}  // namespace

const std::vector<std::string> &script_verbs() {
    static const std::vector<std::string> verbs = {"dbopen",    "dbjoin",  "dbleftjoin", "dbnojoin", "dbtheta",
                                                   "dbsubset",  "dbsort",  "dbgroup",    "dbungroup", "dbsever",
                                                   "dbseparate", "dbunjoin", "dbselect", "verbose"};
    return verbs;
}

size_t joins_then_subset(const std::vector<ScriptLine> &lines, size_t at) {
    size_t i = at;
    for (; i < lines.size(); i++) {
        const std::vector<std::string> w = words(lines[i].text);
        if (w.size() != 2 || w[0] != "dbjoin" || !plain_name(w[1]) || w[1].find('.') != std::string::npos) break;
    }
    if (i == at || i == lines.size() || words(lines[i].text)[0] != "dbsubset" || rest_of(lines[i].text).empty())
        return 0;
    return i + 1 - at;
}

Dbptr run_script(Dbptr db, const std::string &script, const std::vector<ScriptLine> &lines, bool *complained) {
    *complained = false;
    const bool from_database = db.table < 0;
    // A mistyped operator or table is refused before any line runs (one
    // may write a database).
    bool table = !from_database;
    for (const ScriptLine &line : lines) {
        bool ok = check_line(db, script, line);
        const std::string verb = words(line.text)[0];
        // From a database, the first operator must give a table to work on.
        if (ok && !table && verb != "dbopen" && verb != "verbose") {
            elog_log(0, "%s: %s has no table to work on: a script run from a database starts with dbopen TABLE\n",
                     where(script, line).c_str(), verb.c_str());
            ok = false;
        }
        if (!ok) {
            elog_log(0, "%s: nothing was run\n", script.c_str());
            return dbinvalid();
        }
        table = table || verb == "dbopen";
    }
    Dbptr current = db;
    const ScriptLine *good = nullptr;
    int verbosity = 0;
    for (size_t at = 0; at < lines.size(); at++) {
        const ScriptLine &line = lines[at];
        if (words(line.text)[0] == "verbose") {
            verbosity++;
            continue;
        }
        // Verbose lines tell what each operator did, which the joins
        // made otherwise would not.
        if (const size_t count = joins_then_subset(lines, at);
            count > 0 && verbosity == 0 && current.table >= 0 && early_subsets_enabled()) {
            const int mark = elog_count();
            if (run_joins_early(&current, lines, at, count)) {
                if (elog_count() > mark) *complained = true;
                at += count - 1;
                good = &lines[at];
                continue;
            }
        }
        if (current.table >= 0 && !check_on_view(current, script, line)) {
            say_failed(current, from_database, script, line, good);
            return dbinvalid();
        }
        Tbl *list = newtbl(verbosity + 1);
        for (int v = 0; v < verbosity; v++) pushtbl(list, const_cast<char *>("verbose"));
        pushtbl(list, const_cast<char *>(line.text.c_str()));
        const int mark = elog_count();
        const Dbptr result = dbprocess(current, list, nullptr);
        freetbl(list, nullptr);
        if (result.database < 0 || result.table == dbINVALID) {
            say_failed(current, from_database, script, line, good);
            return dbinvalid();
        }
        if (elog_count() > mark) *complained = true;
        current = result;
        good = &line;
        // The script ends at an empty result, as dbprocess ends it.
        if (current.table >= 0 && records_of(current) == 0) break;
    }
    return current;
}

}  // namespace lgdb
