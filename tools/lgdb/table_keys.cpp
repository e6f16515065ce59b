// key_fields: the fields of a table's primary or alternate key (see lgdb.h).
#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

std::vector<std::string> key_fields(Dbptr table, int key) {
    std::vector<std::string> out;
    Tbl *fields = nullptr;
    if (table.table < 0 || dbquery(table, key, &fields) != 0 || !fields) return out;
    for (long i = 0; i < maxtbl(fields); i++) {
        std::string f = static_cast<char *>(gettbl(fields, i));
        for (size_t at; (at = f.find("::")) != std::string::npos; f = f.substr(at + 2)) out.push_back(f.substr(0, at));
        out.push_back(f);
    }
    return out;
}

}  // namespace lgdb
