// What lgdb says when something is wrong: the library's registered
// messages, each on one line after "lgdb: ", and the nearest names for
// a name that was not found.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

// A message as one line: its lines joined by one blank, the blanks and
// tabs that open a continuation line dropped.
std::string one_line(const std::string &message) {
    std::string out;
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        std::string line = message.substr(start, end - start);
        if (!out.empty()) line.erase(0, line.find_first_not_of(" \t"));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (!line.empty()) out += (out.empty() ? "" : " ") + line;
        start = end + 1;
    }
    return out;
}

std::string escaped_but_tabs(const std::string &text) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        out += escaped(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        out += '\t';
        start = tab + 1;
    }
}

// Letters inserted, dropped, changed or two neighbours swapped ("depht"
// is one from "depth").
size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); j++) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        for (size_t j = 1; j <= b.size(); j++) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

void print_messages(FILE *f) {
    // The register gives the newest n messages as one text; message k is
    // what the newest k add to the newest k - 1.
    const int count = elog_count();
    std::string previous;
    std::vector<std::string> messages;
    for (int k = 1; k <= count; k++) {
        char *s = elog_string(k);
        std::string all = s ? s : "";
        std::free(s);
        messages.push_back(all.substr(0, all.size() - previous.size()));
        previous = all;
    }
    std::reverse(messages.begin(), messages.end());
    for (std::string &m : messages) m = one_line(m);
    messages = in_users_words(messages);
    // A failure on every record says the same each time: once is enough.
    std::vector<std::pair<std::string, int>> lines;
    for (const std::string &m : messages) {
        // A message may quote what it was given: no control character of
        // it reaches the terminal raw (tabs stay tabs).
        const std::string line = escaped_but_tabs(m);
        if (line.empty()) continue;
        auto same = std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l.first == line; });
        if (same != lines.end())
            same->second++;
        else
            lines.emplace_back(line, 1);
    }
    for (const auto &[line, times] : lines) {
        if (times > 1)
            std::fprintf(f, "lgdb: %s (%d times)\n", line.c_str(), times);
        else
            std::fprintf(f, "lgdb: %s\n", line.c_str());
    }
    elog_clear_register(0);
}

std::string did_you_mean(const std::string &name, const std::vector<std::string> &candidates) {
    if (name.size() > 200) return "";
    // Near: a third of the name's letters changed at most, or the name
    // differing only in case.
    const size_t limit = std::max<size_t>(1, name.size() / 3);
    size_t best = limit + 1;
    std::vector<std::string> nearest;
    for (const std::string &c : candidates) {
        std::string lower_c = c, lower_n = name;
        std::transform(lower_c.begin(), lower_c.end(), lower_c.begin(), ::tolower);
        std::transform(lower_n.begin(), lower_n.end(), lower_n.begin(), ::tolower);
        const size_t d = lower_c == lower_n ? 0 : edit_distance(name, c);
        if (d < best) {
            best = d;
            nearest.clear();
        }
        if (d == best && std::find(nearest.begin(), nearest.end(), c) == nearest.end()) nearest.push_back(c);
    }
    if (nearest.empty() || nearest.size() > 3) return "";
    std::string s = "; did you mean ";
    for (size_t i = 0; i < nearest.size(); i++) {
        if (i) s += i + 1 == nearest.size() ? " or " : ", ";
        s += nearest[i];
    }
    return s + "?";
}

}  // namespace lgdb
