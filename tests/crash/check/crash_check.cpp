// The checks of what a killed change left (crash_check.h).
#include "crash_check.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace crash {

namespace {

// Reads the bytes unchanged, since offsets and record sizes are counted on them. A file that can't
// be opened gives the same empty string as an empty file, so a caller that cares must check for
// the file first, as file_problems does.
std::string raw_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A record shown on one line, its control characters escaped.
std::string shown(const std::string &record) {
    // Only the newline and the zero byte are rewritten; any other byte goes through as it is.
    std::string out;
    for (char c : record) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

// Strips spaces only, not tabs or newlines. "  ab " has its first other character at 2 and its
// last at 3, so two characters are kept.
std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A table without an entry reads as one with no records, so both count as equal in all comparisons
// made through here. The result is a reference into state or to the static empty list; don't hold
// it across a change of the state.
const std::vector<std::string> &records_in(const State &state, const std::string &name) {
    static const std::vector<std::string> none;
    const auto it = state.find(name);
    return it == state.end() ? none : it->second;
}

// How far seen is from state: tables that differ, then the difference of
// their counts.
std::pair<long, long> distance(const State &seen, const State &state) {
    // The pair orders by tables first and records second. If seen has 3 records in one table where
    // the state has 5, and the rest agree, the result is {1, 2}; equal counts with different
    // content give {1, 0}, so only the first number tells whether two states match.
    long tables = 0, records = 0;
    // Names are taken from both sides, so a table present in just one of them is compared too.
    std::set<std::string> names;
    for (const auto &[name, _] : seen) names.insert(name);
    for (const auto &[name, _] : state) names.insert(name);
    for (const std::string &name : names) {
        const auto &a = records_in(seen, name), &b = records_in(state, name);
        if (a != b) {
            tables++;
            records += std::labs(static_cast<long>(a.size()) - static_cast<long>(b.size()));
        }
    }
    return {tables, records};
}

bool is_table_name(const std::string &name) {
    for (const std::string &db : databases()) {
        // The name has to start with the database and a dot and go on for at least one character
        // after that.
        if (name.size() <= db.size() + 1 || name.compare(0, db.size() + 1, db + ".") != 0) continue;
        const std::string table = name.substr(db.size() + 1);
        // Letters and digits only, so a second dot or a "-" rules a name out; this keeps a
        // ".torn-" file from passing as a table. The cast is needed because isalnum is undefined
        // for negative values.
        return std::all_of(table.begin(), table.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    }
    return false;
}

// Splits an appender's tag "apA.I" into A and I; false for any other text.
bool tag_parts(const std::string &tag, std::string *appender, long *index) {
    // Splits at the last dot: "ap3.12" gives the appender "ap3" and the index 12. A tag that ends
    // in its dot has no index and is refused.
    const size_t dot = tag.rfind('.');
    if (tag.rfind(kAppendTag, 0) != 0 || dot == std::string::npos || dot + 1 == tag.size()) return false;
    char *end = nullptr;
    *index = std::strtol(tag.c_str() + dot + 1, &end, 10);
    *appender = tag.substr(0, dot);
    // The number must run to the end of the text, so "ap3.12x" is refused. The outputs are already
    // written by then; use them only when the result is true.
    return end && *end == '\0';
}

}  // namespace

// Writes the form parse_snapshot reads: a line with name, count, record size and path, a line of
// fields, then the null record and the records as raw bytes with nothing between them. The reader
// cuts these by size alone, so each must be exactly table.size long. An empty path becomes "-" to
// keep the line at five words.
std::string snapshot_text(const Tables &tables) {
    std::string out;
    for (const auto &[name, table] : tables) {
        out += "table " + name + " " + std::to_string(table.records.size()) + " " + std::to_string(table.size) + " " +
               (table.path.empty() ? "-" : table.path) + "\nfields";
        for (const auto &[field, place] : table.fields)
            out += " " + field + ":" + std::to_string(place.offset) + ":" + std::to_string(place.width);
        out += "\n" + table.null;
        for (const std::string &record : table.records) out += record;
    }
    return out + "end\n";
}

// Reads the text with one cursor, by lines for the headings and by byte counts for the records,
// whose own newlines must not be taken for line ends. On failure *why says what was wrong, and
// *tables may already hold the tables before that point.
bool parse_snapshot(const std::string &text, Tables *tables, std::string *why) {
    tables->clear();
    size_t at = 0;
    // A line counts only with its newline; without one the cursor stays where it is, and the
    // caller reports a snapshot that was cut off.
    auto next_line = [&](std::string *line) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos) return false;
        *line = text.substr(at, eol - at);
        at = eol + 1;
        return true;
    };
    for (;;) {
        std::string line, fields;
        if (!next_line(&line)) {
            *why = "the snapshot ends before its last line";
            return false;
        }
        // The "end" line is the proof that the whole snapshot arrived, so it must also be the last
        // thing in the text.
        if (line == "end") {
            if (at == text.size()) return true;
            *why = "text after the snapshot's end";
            return false;
        }
        std::istringstream words(line);
        std::string word, name;
        long count = -1;
        Table table;
        // The words are split at white space, so a name or path must not contain any. A record
        // size of zero or less is refused because the size later divides file lengths and steps
        // through files.
        if (!(words >> word >> name >> count >> table.size >> table.path) || word != "table" || count < 0 ||
            table.size <= 0 || !next_line(&fields) || fields.rfind("fields", 0) != 0) {
            *why = "a bad line in the snapshot: " + line;
            return false;
        }
        if (table.path == "-") table.path.clear();
        std::istringstream places(fields.substr(6));
        for (std::string place; places >> place;) {
            // A field reads name:offset:width. For "time:6:17" the first colon ends the name and
            // the last begins the width, giving offset 6 and width 17; if both are the same colon,
            // a number is missing.
            const size_t a = place.find(':'), b = place.rfind(':');
            if (a == std::string::npos || a == b) {
                *why = "a bad field in the snapshot: " + place;
                return false;
            }
            table.fields[place.substr(0, a)] =
                Place{std::atol(place.substr(a + 1, b - a - 1).c_str()), std::atol(place.substr(b + 1).c_str())};
        }
        const size_t size = static_cast<size_t>(table.size);
        // One more than count, for the null record ahead of the others: with size 10 and count 2,
        // at least 30 bytes must be left. Checking first keeps the cuts below from coming out
        // short.
        if (text.size() - at < size * static_cast<size_t>(count + 1)) {
            *why = "the snapshot of " + name + " is cut short";
            return false;
        }
        table.null = text.substr(at, size);
        at += size;
        for (long i = 0; i < count; i++, at += size) table.records.push_back(text.substr(at, size));
        (*tables)[name] = std::move(table);
    }
}

// Checks the table files as bytes on disk, apart from what the snapshot says they hold. A table
// with no path or no file is passed over, as it has no bytes to check.
std::vector<std::string> file_problems(const Tables &tables) {
    std::vector<std::string> problems;
    for (const auto &[name, table] : tables) {
        struct stat st;
        if (table.path.empty() || stat(table.path.c_str(), &st) != 0) continue;
        const std::string bytes = raw_file(table.path);
        const size_t size = static_cast<size_t>(table.size);
        if (bytes.size() % size != 0)
            problems.push_back(table.path + " is " + std::to_string(bytes.size()) + " bytes, no whole number of " +
                               std::to_string(size) + "-byte records");
        // Looks at the last byte of each whole record; with size 10, end 20 is record 1. It stops
        // at the first bad one, since one shift would make those after it wrong too. A partial
        // record at the end is left to the length check above.
        for (size_t end = size; end <= bytes.size(); end += size) {
            if (bytes[end - 1] != '\n') {
                problems.push_back("record " + std::to_string(end / size - 1) + " of " + table.path +
                                   " does not end in its newline");
                break;
            }
        }
        const size_t zero = bytes.find('\0');
        if (zero != std::string::npos)
            problems.push_back(table.path + " holds a zero byte at offset " + std::to_string(zero));
    }
    return problems;
}

// Picks the named tables out of a snapshot for comparison. In the tables listed in stamped, the
// lddate field is overwritten with "*", so records that differ only in that field compare equal.
State state_of(const Tables &tables, const std::vector<std::string> &names, const std::vector<std::string> &stamped) {
    State state;
    for (const std::string &name : names) {
        const auto it = tables.find(name);
        // The entry is made before the table is looked up, so each name asked for is in the state,
        // with no records if the snapshot doesn't have it.
        std::vector<std::string> &records = state[name];
        if (it == tables.end()) continue;
        records = it->second.records;
        if (std::find(stamped.begin(), stamped.end(), name) == stamped.end()) continue;
        const auto stamp = it->second.fields.find("lddate");
        if (stamp == it->second.fields.end()) continue;
        for (std::string &record : records)
            if (static_cast<size_t>(stamp->second.offset + stamp->second.width) <= record.size())
                record.replace(static_cast<size_t>(stamp->second.offset), static_cast<size_t>(stamp->second.width),
                               static_cast<size_t>(stamp->second.width), '*');
    }
    return state;
}

// Lists the states a killed change may leave. A whole change shows either nothing or everything;
// otherwise the change is a run of appends to one table, and any number of them may have landed.
// An empty result means the two states don't fit the shape, and *why tells the reason.
std::vector<State> possible_states(Shape shape, const State &before, const State &after, std::string *why) {
    if (before == after) {
        *why = "the change changed nothing";
        return {};
    }
    if (shape == Shape::whole) return {before, after};
    std::string changed;
    for (const auto &[name, records] : after) {
        if (records_in(before, name) == records) continue;
        if (!changed.empty()) {
            *why = "appends changed both " + changed + " and " + name;
            return {};
        }
        changed = name;
    }
    const std::vector<std::string> &old = records_in(before, changed), &grown = records_in(after, changed);
    // Appends may only add at the end, so the old records must be the beginning of the new ones,
    // in the same order.
    if (grown.size() < old.size() || !std::equal(old.begin(), old.end(), grown.begin())) {
        *why = "the appends to " + changed + " changed what it held";
        return {};
    }
    std::vector<State> states;
    // State j holds the first j appended records. From 3 records grown to 5 come three states,
    // with 3, 4 and 5 records, so the index in the list is the number of appends that landed.
    for (size_t j = 0; old.size() + j <= grown.size(); j++) {
        State state = before;
        state[changed].assign(grown.begin(), grown.begin() + static_cast<long>(old.size() + j));
        states.push_back(std::move(state));
    }
    return states;
}

// Gives the first matching state, or -1. It goes through distance rather than ==, so a table
// absent on one side matches an empty one on the other.
int state_index(const State &seen, const std::vector<State> &states) {
    for (size_t i = 0; i < states.size(); i++)
        if (distance(seen, states[i]).first == 0) return static_cast<int>(i);
    return -1;
}

// Explains a state that matched none by comparing it with the nearest: fewest differing tables,
// then the smallest difference in counts, with the earlier state winning a tie. If seen does match
// one of the states, the text is empty.
std::string mismatch(const State &seen, const std::vector<State> &states) {
    if (states.empty()) return "no state to compare with";
    size_t nearest = 0;
    for (size_t i = 1; i < states.size(); i++)
        if (distance(seen, states[i]) < distance(seen, states[nearest])) nearest = i;
    std::set<std::string> names;
    for (const auto &[name, _] : seen) names.insert(name);
    for (const auto &[name, _] : states[nearest]) names.insert(name);
    std::string out;
    for (const std::string &name : names) {
        const std::vector<std::string> &records = records_in(seen, name), &expected = records_in(states[nearest], name);
        if (records == expected) continue;
        out += name + " holds " + std::to_string(records.size()) + " records (the states hold";
        for (const State &state : states) out += " " + std::to_string(records_in(state, name).size());
        out += ")";
        // Finds the first record that differs. If one list is the beginning of the other, only the
        // longer has a record there: with 4 seen and 5 expected, i stops at 4 and just the state's
        // record is shown.
        size_t i = 0;
        while (i < records.size() && i < expected.size() && records[i] == expected[i]) i++;
        if (i < records.size()) out += "; record " + std::to_string(i) + " is \"" + shown(records[i]) + "\"";
        if (i < expected.size()) out += ", state " + std::to_string(nearest) + " has \"" + shown(expected[i]) + "\"";
        out += ". ";
    }
    return out;
}

// An unknown field, or one reaching past the end of the record, gives the same empty text as a
// blank field, so callers can't tell these apart.
std::string field_text(const Table &table, const std::string &record, const std::string &field) {
    const auto it = table.fields.find(field);
    if (it == table.fields.end() || it->second.offset < 0 ||
        static_cast<size_t>(it->second.offset + it->second.width) > record.size())
        return "";
    return trimmed(record.substr(static_cast<size_t>(it->second.offset), static_cast<size_t>(it->second.width)));
}

bool is_appended(const Table &table, const std::string &record) {
    return field_text(table, record, "auth").rfind(kAppendTag, 0) == 0;
}

// Overwrites time, auth and lddate with the null record's bytes and compares the rest, so an
// appended record may differ from the null record in those three fields only. A record of another
// length, or a table without one of the fields, fails.
bool appended_form(const Table &table, const std::string &record) {
    if (record.size() != table.null.size()) return false;
    std::string masked = record;
    for (const char *field : {"time", "auth", "lddate"}) {
        const auto it = table.fields.find(field);
        if (it == table.fields.end()) return false;
        const size_t at = static_cast<size_t>(it->second.offset), n = static_cast<size_t>(it->second.width);
        if (at + n > masked.size()) return false;
        masked.replace(at, n, table.null, at, n);
    }
    return masked == table.null;
}

// Takes complete lines only: a last line without its newline, as a killed writer may leave it, is
// dropped. A file that can't be read gives no acknowledgements.
std::vector<Ack> read_acks(const std::string &path) {
    std::vector<Ack> acks;
    const std::string text = raw_file(path);
    size_t at = 0;
    for (size_t eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1) {
        const std::string line = text.substr(at, eol - at);
        // Splits at the first two spaces only, because the record after them has spaces of its
        // own. A line with fewer than two is skipped.
        const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos) continue;
        Ack ack;
        ack.tag = line.substr(0, a);
        ack.number = std::atol(line.substr(a + 1, b - a - 1).c_str());
        // The record's own newline served as the end of the line, so it is put back to let the
        // record compare equal to the one in the table.
        ack.record = line.substr(b + 1) + "\n";
        acks.push_back(std::move(ack));
    }
    return acks;
}

// The inverse of read_acks. The record's last byte is cut off and replaced by the line's newline,
// so the record must be nonempty and end in one.
std::string ack_line(const Ack &ack) {
    return ack.tag + " " + std::to_string(ack.number) + " " + ack.record.substr(0, ack.record.size() - 1) + "\n";
}

// Removes the appenders' records from seen, so that what remains can be compared with the states
// of the change itself, and checks them against the acknowledgements. A record in the table with
// no acknowledgement is no problem, since an append may land before it is acknowledged. With
// may_be_gone, acknowledged records may be missing, but only as the order check below allows.
std::vector<std::string> take_out_appends(State &seen, const std::string &name, const Table &table,
                                          const std::vector<Ack> &acks, bool may_be_gone) {
    std::vector<std::string> problems;
    std::map<std::string, std::string> found;  // tag to record
    std::vector<std::string> &records = seen[name];
    std::vector<std::string> kept;
    for (const std::string &record : records) {
        if (!is_appended(table, record)) {
            kept.push_back(record);
            continue;
        }
        const std::string tag = field_text(table, record, "auth");
        if (found.count(tag))
            problems.push_back("appended record " + tag + " is in " + name + " twice");
        else if (!appended_form(table, record))
            problems.push_back("appended record " + tag + " of " + name + " is not as appended: \"" + shown(record) +
                               "\"");
        // On a duplicate tag the later copy replaces the earlier one, and it is this copy that is
        // compared with the acknowledgement.
        found[tag] = record;
    }
    // records refers into seen, so this changes the caller's state; the kept records stay in their
    // order.
    records = std::move(kept);
    // For each appender, its acknowledged records in order, and whether
    // each is there.
    std::map<std::string, std::vector<std::pair<long, bool>>> by_appender;
    for (const Ack &ack : acks) {
        std::string appender;
        long index = -1;
        if (!tag_parts(ack.tag, &appender, &index)) {
            problems.push_back("an acknowledgement with a bad tag: " + ack.tag);
            continue;
        }
        const auto it = found.find(ack.tag);
        const bool there = it != found.end();
        if (there && it->second != ack.record)
            problems.push_back("appended record " + ack.tag + " reads \"" + shown(it->second) + "\", acknowledged as \"" +
                               shown(ack.record) + "\"");
        if (!there && !may_be_gone)
            problems.push_back("acknowledged append " + ack.tag + " (record " + std::to_string(ack.number) +
                               ") is missing from " + name);
        by_appender[appender].push_back({index, there});
    }
    if (may_be_gone) {
        for (auto &[appender, seen_acks] : by_appender) {
            // Acknowledgements may be listed in any order, so they are sorted by index before
            // neighbours are compared.
            std::sort(seen_acks.begin(), seen_acks.end());
            // Records may be gone from the front only. Gone, gone, there passes; there, gone is a
            // problem, because a later append vanished while an earlier one stayed. The first such
            // break is enough for an appender.
            for (size_t i = 1; i < seen_acks.size(); i++)
                if (seen_acks[i - 1].second && !seen_acks[i].second) {
                    problems.push_back("acknowledged append " + appender + "." + std::to_string(seen_acks[i].first) +
                                       " is missing from " + name + ", though the earlier " + appender + "." +
                                       std::to_string(seen_acks[i - 1].first) + " is there");
                    break;
                }
        }
    }
    return problems;
}

namespace {

// A kill may cut an append's one write short between two pages of the
// file (the kernel stops a write there when the process is killed); the
// next writer moves that piece of a record to TABLE.torn-N and cuts the
// table back to whole records, which is how torn appends are kept.  Such a
// file is part of one record: some bytes, no record separator.
bool is_torn_piece(const std::string &dir, const std::string &name) {
    // In "db.arrival.torn-0" the part before ".torn-" must be a table's name and the part after
    // it, six characters on, digits only.
    const size_t at = name.rfind(".torn-");
    if (at == std::string::npos || !is_table_name(name.substr(0, at))) return false;
    const std::string suffix = name.substr(at + 6);
    if (suffix.empty() || !std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::ifstream in(dir + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file is no piece of anything, and one with a newline holds the end of a record, so
    // both count as debris. A file that can't be read comes out empty and is reported too.
    return !bytes.empty() && bytes.find('\n') == std::string::npos;
}

}  // namespace

// Returns the sorted names of the files that don't belong in the directory. One that can't be
// opened is itself returned as an entry, so an empty result means that the directory was really
// read.
std::vector<std::string> debris(const std::string &dir) {
    std::vector<std::string> left;
    DIR *d = opendir(dir.c_str());
    if (!d) return {dir + " can't be read"};
    while (const dirent *entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // What may stay: the databases, their tables, a table's name after ".%", the two views and
        // torn pieces. The begin and end come from separate calls, so databases() has to return a
        // reference to one lasting list.
        const bool kept = std::find(databases().begin(), databases().end(), name) != databases().end() ||
                          is_table_name(name) || (name.rfind(".%", 0) == 0 && is_table_name(name.substr(2))) ||
                          name == "view.a" || name == "view.b" || is_torn_piece(dir, name);
        if (!kept) left.push_back(name);
    }
    closedir(d);
    // readdir gives entries in no fixed order; sorting makes the report the same from run to run.
    std::sort(left.begin(), left.end());
    return left;
}

}  // namespace crash
