// The states a concurrent reader may see (reader_states.h), kept in a file
// the harness writes and the readers read: "reader-states N SIZE STRIDE",
// the null record, then "state COUNT" and its records for each state.
#include "reader_states.h"

#include <fstream>
#include <set>

#include "crash_ops.h"

namespace crash {

// Saves the states a concurrent reader may see, loads them back, and judges a reader's snapshot
// against them. Records are stored as raw bytes with no separators, so each must be exactly as
// long as the null record, whose size the header gives; the counts tell the reader where each
// state ends. The judgement accepts a state with some records already marked null, and tells a
// half marked record apart from rows that fit no single state.
bool write_reader_states(const std::string &path, const ReaderStates &states) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "reader-states " << states.states.size() << " " << states.null.size() << " " << states.stride << "\n"
        << states.null;
    for (const auto &state : states.states) {
        out << "state " << state.size() << "\n";
        for (const std::string &record : state) out << record;
    }
    return static_cast<bool>(out);
}

bool read_reader_states(const std::string &path, ReaderStates *states, std::string *why) {
    std::ifstream in(path, std::ios::binary);
    std::string word;
    size_t n = 0, size = 0;
    long stride = 0;
    // The get() consumes exactly the newline, since the null record's raw bytes start right after
    // it and may begin with blanks that >> would skip.
    if (!(in >> word >> n >> size >> stride) || word != "reader-states" || in.get() != '\n' || size == 0) {
        *why = path + " is no file of reader states";
        return false;
    }
    // A short read leaves zero bytes in the string and sets the stream's fail state. That surfaces
    // at the next "state" header or, for the last records, at the final test of the stream.
    auto take = [&](size_t bytes) {
        std::string s(bytes, '\0');
        in.read(s.data(), static_cast<std::streamsize>(bytes));
        return s;
    };
    states->stride = stride;
    states->null = take(size);
    states->states.assign(n, {});
    for (auto &state : states->states) {
        size_t count = 0;
        if (!(in >> word >> count) || word != "state" || in.get() != '\n') {
            *why = path + " is cut short";
            return false;
        }
        for (size_t i = 0; i < count; i++) state.push_back(take(size));
    }
    if (!in) *why = path + " is cut short";
    return static_cast<bool>(in);
}

namespace {

// Whether each byte of seen is that of record or of null.
bool blend_of(const std::string &seen, const std::string &record, const std::string &null) {
    // Equal lengths are needed for the indexing below. With record "ab" and null "--", both "a-"
    // and "-b" are blends, but "ax" is not.
    if (seen.size() != record.size() || seen.size() != null.size()) return false;
    for (size_t i = 0; i < seen.size(); i++)
        if (seen[i] != record[i] && seen[i] != null[i]) return false;
    return true;
}

}  // namespace

// Tries the states in order and returns at the first one that fits, so an earlier state wins over
// a later one. For the failure message it remembers the state that agreed with the snapshot
// furthest.
Fit fit_states(const std::vector<std::string> &snapshot, const ReaderStates &states, std::string *why) {
    long first_off = -1;
    size_t off_state = 0;
    for (size_t s = 0; s < states.states.size(); s++) {
        const auto &state = states.states[s];
        if (state.size() != snapshot.size()) continue;
        size_t i = 0;
        bool half_marked = false;
        for (; i < state.size(); i++) {
            if (snapshot[i] == state[i]) continue;
            // Only places on the stride may differ from the state: with a stride of 3 these are
            // records 0, 3, 6 and so on. A stride of 0 allows no marking at all.
            const bool marking = states.stride > 0 && marked_at(static_cast<long>(i), states.stride);
            // A fully null record is a finished mark and counts as whole, so this test must come
            // before the blend test, which a null record would pass too.
            if (marking && snapshot[i] == states.null) continue;
            if (marking && blend_of(snapshot[i], state[i], states.null)) {
                half_marked = true;
                continue;
            }
            break;
        }
        if (i == state.size()) {
            if (half_marked)
                *why = "a record at a marking place read half marked (state " + std::to_string(s) + ")";
            return half_marked ? Fit::half_marked : Fit::whole;
        }
        // The strict comparison keeps the earliest state when several go equally far.
        if (static_cast<long>(i) > first_off) {
            first_off = static_cast<long>(i);
            off_state = s;
        }
    }
    // Any state with the right count that failed has set first_off to 0 or more, so a negative
    // value means no count matched.
    if (first_off < 0) {
        *why = "a count of " + std::to_string(snapshot.size()) + " records, which no state has";
        return Fit::wrong_count;
    }
    const std::string &record = snapshot[static_cast<size_t>(first_off)];
    // Looks for the record in every state and at any position, to tell a mixture of states from a
    // record that belongs to none.
    bool known = record == states.null;
    for (const auto &state : states.states)
        for (const std::string &r : state) known = known || r == record;
    *why = "record " + std::to_string(first_off) + " is not that of state " + std::to_string(off_state) +
           (known ? " (it is a record of another state)" : " (it is no record of any state)") + ": \"" +
           record.substr(0, record.size() - 1) + "\"";
    return Fit::mixed_row;
}

}  // namespace crash
