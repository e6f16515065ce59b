// lgdb add: one record added from the shell with the key checks of the
// library: FIELD=VALUE pairs read by each field's type, the rest null.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

// Writes the text value into field of the scratch record by the field's
// type: 0, or 1 with the reason registered.
int put_field(Dbptr scratch, const std::string &field, const std::string &value) {
    Dbptr f = dblookup(scratch, nullptr, nullptr, const_cast<char *>(field.c_str()), nullptr);
    long type = 0;
    if (f.field < 0 || dbquery(f, dbFIELD_TYPE, &type) < 0) {
        elog_log(0, "no field %s in this table\n", field.c_str());
        return 1;
    }
    char *end = nullptr;
    const char *text = value.c_str();
    switch (type) {
        case dbINTEGER:
        case dbYEARDAY:
        case dbBOOLEAN: {
            const long v = std::strtol(text, &end, 10);
            if (!*text || *end) break;
            return dbputv(scratch, nullptr, field.c_str(), v, nullptr) == 0 ? 0 : 1;
        }
        case dbREAL:
        case dbTIME: {
            double v = std::strtod(text, &end);
            if (*text && !*end) return dbputv(scratch, nullptr, field.c_str(), v, nullptr) == 0 ? 0 : 1;
            if (type == dbTIME && is_epoch_string(text, &v))
                return dbputv(scratch, nullptr, field.c_str(), v, nullptr) == 0 ? 0 : 1;
            break;
        }
        case dbSTRING:
            return dbputv(scratch, nullptr, field.c_str(), text, nullptr) == 0 ? 0 : 1;
        default:
            elog_log(0, "field %s takes no value from text\n", field.c_str());
            return 1;
    }
    elog_log(0, "'%s' is no value for field %s\n", text, field.c_str());
    return 1;
}

}  // namespace

int cmd_add(const Args &args) {
    for (size_t i = 1; i < args.positional.size(); i++) {
        const std::string &pair = args.positional[i];
        if (pair.find('=') == std::string::npos || pair[0] == '=')
            return usage_error(*args.command, "'" + pair + "' is no FIELD=VALUE pair");
    }
    Dbptr db;
    if (open_table_for_update(args.positional[0].c_str(), &db) != 0) return kBadData;
    std::string database, table;
    split_table_name(args.positional[0].c_str(), database, table);
    note_no_locking(db, database);
    Dbptr null = db;
    null.record = dbNULL;
    Dbptr scratch = db;
    scratch.record = dbSCRATCH;
    int status = dbget(null, nullptr) == 0 ? 0 : 1;
    for (size_t i = 1; i < args.positional.size() && status == 0; i++) {
        const std::string &pair = args.positional[i];
        const size_t eq = pair.find('=');
        status = put_field(scratch, pair.substr(0, eq), pair.substr(eq + 1));
    }
    if (status == 0) {
        // Overflows are reported as they are cut; the record is added all the same.
        print_messages(stderr);
        const long r = dbaddchk(db, nullptr);
        if (r >= 0) {
            std::printf("%ld\n", r);
        } else {
            status = 1;
        }
    }
    dbclose(db);
    return status;
}

}  // namespace lgdb
