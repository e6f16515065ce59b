// The fields a view printed on a terminal shows first (see view_pipe.h):
// the keys of each of its tables and the few fields a seismologist reads
// first, rather than every field of every table, which no terminal holds.
#include <map>
#include <set>

#include "lg/db.h"
#include "lgdb.h"
#include "view_pipe.h"

namespace lgdb {

namespace {

// Read first wherever a table has them.
const std::set<std::string> kDescriptive = {"time", "sta", "phase", "iphase", "lat", "lon", "depth", "mb", "delta"};

// An id (orid, arid, evid...) or a station that joins two tables holds
// one value in both: shown once, from the first table that has it.
bool joining_field(const std::string &name) {
    return name == "sta" || (name.size() > 2 && name.compare(name.size() - 2, 2, "id") == 0);
}

}  // namespace

std::vector<std::string> first_look_fields(Dbptr view) {
    long is_view = 0;
    Tbl *tables = nullptr;
    if (dbquery(view, dbTABLE_IS_VIEW, &is_view) != 0 || !is_view || dbquery(view, dbVIEW_TABLES, &tables) != 0 ||
        !tables)
        return {};
    const std::vector<std::string> all = field_names(view);
    std::set<std::string> chosen;  // TABLE.FIELD
    std::set<std::string> joining;
    for (long i = 0; i < maxtbl(tables); i++) {
        const std::string table = static_cast<char *>(gettbl(tables, i));
        const Dbptr base = dblookup(view, nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
        std::set<std::string> wanted = kDescriptive;
        for (const int key : {dbPRIMARY_KEY, dbALTERNATE_KEY})
            for (const std::string &f : key_fields(base, key)) wanted.insert(f);
        for (const std::string &name : all) {
            const size_t dot = name.find('.');
            if (dot == std::string::npos || name.compare(0, dot, table) != 0 || dot != table.size()) continue;
            const std::string field = name.substr(dot + 1);
            if (!wanted.count(field)) continue;
            if (joining_field(field) && !joining.insert(field).second) continue;
            chosen.insert(name);
        }
    }
    // In the view's own order of fields.
    // Named bare, as lgdb show heads a field, where the bare name finds it
    // (the first table holding the name) and no other field of that name is
    // shown; else as TABLE.FIELD (origin.time beside arrival.time).
    std::map<std::string, std::string> first_holder;
    std::map<std::string, int> shown;
    for (const std::string &name : all) {
        const std::string field = name.substr(name.find('.') + 1);
        first_holder.emplace(field, name);
        if (chosen.count(name)) shown[field]++;
    }
    std::vector<std::string> out;
    for (const std::string &name : all) {
        if (!chosen.count(name)) continue;
        const std::string field = name.substr(name.find('.') + 1);
        out.push_back(shown[field] == 1 && first_holder[field] == name ? field : name);
    }
    if (out.size() == all.size()) return {};
    return out;
}

}  // namespace lgdb
