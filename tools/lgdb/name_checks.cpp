// The names a person gives lgdb, checked before the library is asked:
// the library's own account of a name it can't find speaks of its
// internals (a view's made-up table name, a key "of bad type for index"),
// so lgdb says which name was wrong, where it looked and the nearest
// names there are.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

std::string table_words(Dbptr db) {
    long view = 0;
    Tbl *tables = nullptr;
    if (dbquery(db, dbTABLE_IS_VIEW, &view) == 0 && view && dbquery(db, dbVIEW_TABLES, &tables) == 0 &&
        maxtbl(tables) > 0) {
        std::string s = "the view of ";
        for (long i = 0; i < maxtbl(tables); i++) {
            if (i) s += i + 1 == maxtbl(tables) ? " and " : ", ";
            s += static_cast<char *>(gettbl(tables, i));
        }
        return s;
    }
    // A grouped table lives in memory under a made-up name too.
    long transient = 0;
    if (dbquery(db, dbTABLE_IS_TRANSIENT, &transient) == 0 && transient) return "the grouped records";
    char *name = nullptr;
    dbquery(db, dbTABLE_NAME, &name);
    return std::string("table ") + (name ? name : "");
}

bool plain_name(const std::string &word) {
    if (word.empty() || word.front() == '.' || word.back() == '.') return false;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    int dots = 0;
    for (char c : word) {
        if (c == '.') dots++;
        else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return dots <= 1;
}

std::vector<std::string> field_candidates(Dbptr db) {
    std::vector<std::string> names = field_names(db);
    // The records of a grouped table are groups: the fields an aggregate
    // reads are those of the records in its bundle.
    Dbptr bundle = dblookup(db, nullptr, nullptr, const_cast<char *>("bundle"), nullptr);
    long type = 0, count = 0;
    Dbptr table = db;
    table.field = table.record = dbALL;
    dbquery(table, dbRECORD_COUNT, &count);
    if (bundle.field >= 0) dbquery(bundle, dbFIELD_TYPE, &type);
    if (bundle.field >= 0 && type == dbDBPTR && count > 0) {
        bundle.record = 0;
        Dbptr records = dbinvalid();
        if (dbgetv(bundle, nullptr, "bundle", &records, nullptr) == 0 && records.table >= 0) {
            const std::vector<std::string> inner = field_candidates(records);
            names.insert(names.end(), inner.begin(), inner.end());
        }
    }
    const size_t qualified = names.size();
    for (size_t i = 0; i < qualified; i++) {
        const size_t dot = names[i].find('.');
        if (dot != std::string::npos) names.push_back(names[i].substr(dot + 1));
    }
    return names;
}

bool check_field_names(Dbptr db, const std::vector<std::string> &names, const char *purpose) {
    for (const std::string &name : names) {
        if (!plain_name(name)) continue;
        const Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
        if (f.field >= 0) continue;
        elog_log(0, "no field %s in %s%s%s\n", name.c_str(), table_words(db).c_str(), purpose,
                 did_you_mean(name, field_candidates(db)).c_str());
        return false;
    }
    return true;
}

std::string meant_field(Dbptr db, const std::string &name, Dbptr field) {
    if (name.find('.') != std::string::npos || field.field < 0) return name;
    const std::vector<std::string> names = field_names(db);
    size_t holders = 0;
    for (const std::string &n : names)
        if (n.size() > name.size() && n.compare(n.size() - name.size(), name.size(), name) == 0 &&
            n[n.size() - name.size() - 1] == '.')
            holders++;
    const size_t at = static_cast<size_t>(field.field);
    return holders > 1 && at < names.size() ? names[at] : name;
}

std::string meant_fields(Dbptr db, const std::string &expression) {
    std::string out;
    size_t i = 0;
    const auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < expression.size()) {
        const char c = expression[i];
        // Quoted texts are copied as they are.
        if (c == '"' || c == '\'') {
            const size_t end = expression.find(c, i + 1);
            const size_t stop = end == std::string::npos ? expression.size() : end + 1;
            out += expression.substr(i, stop - i);
            i = stop;
            continue;
        }
        if (!word_char(c) || std::isdigit(static_cast<unsigned char>(c))) {
            // A number's digits and exponent stay with it.
            size_t stop = i + 1;
            if (std::isdigit(static_cast<unsigned char>(c)))
                while (stop < expression.size() && (word_char(expression[stop]) || expression[stop] == '.')) stop++;
            out += expression.substr(i, stop - i);
            i = stop;
            continue;
        }
        size_t stop = i;
        while (stop < expression.size() && word_char(expression[stop])) stop++;
        const std::string word = expression.substr(i, stop - i);
        size_t next = expression.find_first_not_of(" \t", stop);
        const bool call = next != std::string::npos && expression[next] == '(';
        const bool qualified = (i > 0 && expression[i - 1] == '.') ||
                               (stop < expression.size() && expression[stop] == '.');
        std::string name = word;
        if (!call && !qualified) {
            const Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(word.c_str()), nullptr);
            if (f.field >= 0) name = meant_field(db, word, f);
        }
        out += name;
        i = stop;
    }
    return out;
}

std::vector<std::string> function_names() {
    std::vector<std::string> names;
    for (int i = 0; i < LGnfunctions; i++) {
        const char *name = LGFunctions[i].name;
        // Rows reached only by substitution are no name one writes.
        if (!name || *name == '%') continue;
        bool seen = false;
        for (const std::string &n : names) seen = seen || n == name;
        if (!seen) names.push_back(name);
    }
    return names;
}

}  // namespace lgdb
