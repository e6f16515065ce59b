// lgdb copy: the records of one table appended to another, fields of the
// same name copied and FIELD=EXPRESSION pairs computed on each record.
#include <cstdio>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "progress.h"

namespace lgdb {

int cmd_copy(const Args &args) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 2; i < args.positional.size(); i++) {
        const std::string &pair = args.positional[i];
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size())
            return usage_error(*args.command, "'" + pair + "' is no FIELD=EXPRESSION pair");
        pairs.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
    // The output first: should both name one database, it is then open
    // for writing.
    Dbptr to, from;
    if (open_table_for_update(args.positional[1].c_str(), &to) != 0) return kBadData;
    // A failed open closes what it opened, which may be the output's
    // database too: nothing is left to close.
    if (open_table(args.positional[0].c_str(), &from) != 0) return kBadData;
    int status = kOk;
    Arr *expressions = newarr(nullptr);
    const std::vector<std::string> fields = field_names(to);
    for (const auto &[field, text] : pairs) {
        Dbptr f = dblookup(to, nullptr, nullptr, const_cast<char *>(field.c_str()), nullptr);
        if (f.field < 0) {
            elog_log(0, "no field %s in %s%s\n", field.c_str(), args.positional[1].c_str(),
                     did_you_mean(field, fields).c_str());
            status = kBadData;
            break;
        }
        // Compiled here for the command's clearer reasons; the copy
        // compiles it again for the field's type.
        Expression *tree = nullptr;
        if (compile_expression(from, text.c_str(), &tree, 0) == dbINVALID) {
            status = kBadData;
            break;
        }
        dbex_free(tree);
        setarr(expressions, field.c_str(), const_cast<char *>(text.c_str()));
    }
    if (status == kOk) {
        long count = 0;
        dbquery(from, dbRECORD_COUNT, &count);
        Progress progress("copying to " + args.positional[1], count);
        long first = -1;
        if (count > 0) {
            ProgressWatch watch(progress);
            first = dbcopy(from, to, expressions);
        }
        if (count > 0 && first < 0) {
            status = kBadData;
        } else if (count == 0) {
            std::printf("0 records copied\n");
        } else {
            std::printf("%ld record%s copied to %s, the first as record %ld\n", count, count == 1 ? "" : "s",
                        args.positional[1].c_str(), first);
        }
    }
    freearr(expressions, nullptr);
    if (from.database != to.database) dbclose(from);
    dbclose(to);
    return status;
}

}  // namespace lgdb
