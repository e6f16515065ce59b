// lgdb show: the records of a table as aligned columns under a line of
// field names, every value read through the library, optionally only those
// an expression holds true for.  Numbers are flushed right and texts left;
// a value shows as its field holds it, blanks at the ends aside.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "show_view.h"

namespace lgdb {

namespace {

struct Column {
    std::string name;
    Dbptr field;
    long type;
    long size;
    bool count = false;  // the records of the row's bundle
};

bool numeric(long type) { return type == dbINTEGER || type == dbREAL || type == dbTIME || type == dbYEARDAY; }

// The text of one field of one record, or false with the library's reason
// registered.
bool cell(const Column &column, long record, std::vector<char> &buf, std::string *out) {
    Dbptr p = column.field;
    p.record = record;
    if (column.count) {
        Dbptr bundle;
        if (dbgetv(p, nullptr, "bundle", &bundle, nullptr) != 0) return false;
        long s = 0, e = 0;
        dbget_range(bundle, &s, &e);
        *out = std::to_string(e - s);
        return true;
    }
    if (column.type == dbDBPTR) {
        Dbptr value;
        if (dbgetv(p, nullptr, column.name.c_str(), &value, nullptr) != 0) return false;
        *out = '{' + std::to_string(value.database) + " " + std::to_string(value.table) + " " +
               std::to_string(value.field) + " " + std::to_string(value.record) + "}";
        return true;
    }
    if (dbget(p, buf.data()) != 0) return false;
    // The whole width: a damaged field may hold a NUL before its end.
    std::string text(buf.data(), static_cast<size_t>(column.size));
    const size_t first = text.find_first_not_of(' ');
    *out = escaped(first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first));
    return true;
}

}  // namespace

int cmd_show(int argc, char **argv) {
    // --where EXPR may stand anywhere after the table; every other word is a field.
    // The view options take their own words; every other word is a field.
    std::vector<std::string> names;
    ViewOptions view;
    const char *where = nullptr;  // evaluated here only when no view is made
    bool usage = argc < 2;
    for (int i = 2; i < argc && !usage; i++) {
        if (!view.parse(argc, argv, i, usage)) names.push_back(argv[i]);
    }
    if (usage) {
        std::fprintf(stderr, "usage: lgdb show DATABASE.TABLE [FIELD...] [--where EXPRESSION] [--join TABLE]... "
                             "[--sort KEY... [-r] [-u]] [--group FIELD...]\n");
        return 2;
    }
    Dbptr db;
    if (open_table(argv[1], &db) != 0) return 1;
    if (check_table_file(db) != 0 || view.build(&db) != 0) {
        dbclose(db);
        return 1;
    }
    char *table_name = nullptr;
    dbquery(db, dbTABLE_NAME, &table_name);

    // Compiled once, before any output, so that a bad expression shows
    // nothing but the compiler's reason.
    Expression *tree = nullptr;
    if (where && dbex_compile(db, const_cast<char *>(where), &tree, dbBOOLEAN) == dbINVALID) {
        dbclose(db);
        return 1;
    }

    if (names.empty()) names = view.group.empty() ? field_names(db) : view.group;
    if (!view.group.empty()) names.push_back("count");
    std::vector<Column> columns;
    Columns layout;
    long widest = 0;
    for (const std::string &name : names) {
        if (!view.group.empty() && name == "count") {
            columns.push_back({name, db, dbINTEGER, 8, true});
            layout.right.push_back(true);
            continue;
        }
        Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
        if (f.field < 0) {
            elog_log(0, "no field %s in table %s.\n", name.c_str(), table_name);
            if (tree) dbex_free(tree);
            dbclose(db);
            return 1;
        }
        long type = 0, size = 0;
        dbquery(f, dbFIELD_TYPE, &type);
        dbquery(f, dbFIELD_SIZE, &size);
        widest = std::max(widest, size);
        columns.push_back({name, f, type, size});
        layout.right.push_back(numeric(type));
    }
    std::vector<char> buf(static_cast<size_t>(widest) + 1);
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);

    // Two passes over the table, one to size the columns and one to print,
    // so that a table of any length is shown without being held.  Under
    // --where the first pass also notes which records to show, so that the
    // expression runs once per record.
    std::vector<long> kept;
    std::vector<std::string> cells(columns.size());
    layout.fit(names);
    int status = 0;
    for (int pass = 0; pass < 2 && status == 0; pass++) {
        if (pass == 1) layout.print(names);
        const long shown = tree && pass == 1 ? static_cast<long>(kept.size()) : count;
        for (long i = 0; i < shown && status == 0; i++) {
            const long r = tree && pass == 1 ? kept[static_cast<size_t>(i)] : i;
            if (tree && pass == 0) {
                Dbptr record = db;
                record.record = r;
                long truth = 0;
                if (dbex_eval(record, tree, 0, &truth) == dbINVALID) truth = dbINVALID;
                if (truth == dbINVALID) {
                    elog_log(0, "lgdb show: '%s' could not be evaluated on record %ld\n", where, r);
                    status = 1;
                    break;
                }
                if (truth == 0) continue;
                kept.push_back(r);
            }
            for (size_t c = 0; c < columns.size(); c++) {
                if (!cell(columns[c], r, buf, &cells[c])) {
                    status = 1;
                    break;
                }
            }
            if (status) break;
            if (pass == 0)
                layout.fit(cells);
            else
                layout.print(cells);
        }
    }
    if (tree) dbex_free(tree);
    dbclose(db);
    return status;
}

}  // namespace lgdb
