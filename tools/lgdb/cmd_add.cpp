// lgdb add: one record added from the shell with the key checks of the
// library: FIELD=VALUE pairs read by each field's type, the rest null.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

// The reports the library makes at once while a value is written (a
// value cut to fit its field), held to be refused or passed on.
void hold_report(const char *message, void *held) {
    static_cast<std::vector<std::string> *>(held)->emplace_back(message);
}

// Writes the text value into field of the scratch record by the field's
// type: 0, or 1 with the reason registered.
int write_field(Dbptr scratch, const std::string &field, const std::string &value) {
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

// write_field, refusing a value too long for its field unless truncate
// is set, when it is cut to fit and said so.
int put_field(Dbptr scratch, const std::string &field, const std::string &value, bool truncate) {
    std::vector<std::string> held;
    elog_set_reporter(hold_report, &held);
    const int status = write_field(scratch, field, value);
    elog_set_reporter(nullptr, nullptr);
    bool cut = false;
    for (const std::string &m : held) {
        if (m.find("overflows field") != std::string::npos)
            cut = true;
        else
            std::fprintf(stderr, "lgdb: %s", m.c_str());
    }
    if (!cut) return status;
    Dbptr f = dblookup(scratch, nullptr, nullptr, const_cast<char *>(field.c_str()), nullptr);
    long width = 0;
    dbquery(f, dbFIELD_SIZE, &width);
    if (!truncate) {
        elog_log(0, "'%s' does not fit field %s, which holds %ld characters: nothing was added; --truncate cuts it "
                    "to fit\n", value.c_str(), field.c_str(), width);
        return 1;
    }
    std::vector<char> text(static_cast<size_t>(width) + 1, 0);
    dbget(f, text.data());
    std::string kept(text.data(), static_cast<size_t>(width));
    kept.erase(kept.find_last_not_of(' ') + 1);
    kept.erase(0, kept.find_first_not_of(' '));
    std::fprintf(stderr, "lgdb: '%s' was cut to fit field %s, which holds %ld characters: %s\n", value.c_str(),
                 field.c_str(), width, kept.c_str());
    return status;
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
        status = put_field(scratch, pair.substr(0, eq), pair.substr(eq + 1), args.has("--truncate"));
    }
    if (status == 0) {
        long before = 0;
        dbquery(db, dbRECORD_COUNT, &before);
        const long r = dbaddchk(db, nullptr);
        if (r >= 0) {
            std::printf("%ld\n", r);
            // The number of a record that was there before the call is the
            // stored record this one repeats.
            if (r < before) {
                std::fflush(stdout);
                std::fprintf(stderr, "lgdb: already present as record %ld: nothing was added\n", r);
            }
        } else {
            status = 1;
        }
    }
    dbclose(db);
    return status;
}

}  // namespace lgdb
