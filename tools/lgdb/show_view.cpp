// The view lgdb show prints: the table joined with others (keys inferred),
// kept where an expression holds (dbsubset), sorted, and grouped into one
// row per run of equal group values with its count.
#include <cstring>

#include "lg/db.h"
#include "show_view.h"

namespace lgdb {

namespace {

bool is_option(const char *word) {
    return std::strcmp(word, "--where") == 0 || std::strcmp(word, "--join") == 0 ||
           std::strcmp(word, "--sort") == 0 || std::strcmp(word, "--group") == 0 || std::strcmp(word, "-r") == 0 ||
           std::strcmp(word, "-u") == 0;
}

// The words after option i up to the next option: at least one.
bool words_after(int argc, char **argv, int &i, std::vector<std::string> &into) {
    const size_t before = into.size();
    while (i + 1 < argc && !is_option(argv[i + 1])) into.emplace_back(argv[++i]);
    return into.size() > before;
}

Tbl *list_of(const std::vector<std::string> &words) {
    Tbl *t = newtbl(static_cast<long>(words.size()));
    for (const std::string &w : words) pushtbl(t, const_cast<char *>(w.c_str()));
    return t;
}

}  // namespace

bool ViewOptions::parse(int argc, char **argv, int &i, bool &usage) {
    const char *word = argv[i];
    if (std::strcmp(word, "--where") == 0) {
        if (where || i + 1 >= argc) usage = true;
        else where = argv[++i];
    } else if (std::strcmp(word, "--join") == 0) {
        if (i + 1 >= argc || is_option(argv[i + 1])) usage = true;
        else joins.emplace_back(argv[++i]);
    } else if (std::strcmp(word, "--sort") == 0) {
        if (!words_after(argc, argv, i, sort)) usage = true;
    } else if (std::strcmp(word, "--group") == 0) {
        if (!words_after(argc, argv, i, group)) usage = true;
    } else if (std::strcmp(word, "-r") == 0) {
        reverse = true;
    } else if (std::strcmp(word, "-u") == 0) {
        unique = true;
    } else {
        return false;
    }
    return true;
}

int ViewOptions::build(Dbptr *db) const {
    for (const std::string &name : joins) {
        Dbptr other = dblookup(*db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
        if (other.table < 0) {
            elog_log(0, "lgdb show: no table %s to join\n", name.c_str());
            return 1;
        }
        Dbptr joined = dbjoin(*db, other, nullptr, nullptr, 0, nullptr, nullptr);
        if (joined.table < 0) return 1;
        *db = joined;
    }
    if (where) {
        Dbptr kept = dbsubset(*db, const_cast<char *>(where), nullptr);
        if (kept.table < 0) return 1;
        *db = kept;
    }
    // Groups are runs of equal values: the group fields lead the sort.
    std::vector<std::string> keys = group;
    keys.insert(keys.end(), sort.begin(), sort.end());
    if (!keys.empty()) {
        Tbl *list = list_of(keys);
        const int flags = (reverse ? dbSORT_REVERSE : 0) | (unique ? dbSORT_UNIQUE : 0);
        Dbptr sorted = dbsort(*db, list, flags, nullptr);
        freetbl(list, nullptr);
        if (sorted.table < 0) return 1;
        *db = sorted;
    }
    if (!group.empty()) {
        Tbl *list = list_of(group);
        Dbptr grouped = dbgroup(*db, list, nullptr, 0);
        freetbl(list, nullptr);
        if (grouped.table < 0) return 1;
        *db = grouped;
    }
    return 0;
}

}  // namespace lgdb
