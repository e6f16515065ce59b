// lgdb schema: a database's schema as a person reads it.  Without a table,
// the schema's description, its tables and every attribute; with one, that
// table's fields (type, width, format, null, units, description) and keys.
#include <cstdio>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

// Reports go to standard output from a database that cmd_schema opens and, after either report,
// closes. A table name leads to show_table, no name to show_schema. Both gather rows of strings
// with the headings as first row, then pass the whole set through Columns twice, once to fit and
// once to print. Field and attribute rows come from the same attribute_cells, so the two listings
// share one layout. Text answers of the library pass through text_of, which turns a failed query
// or a null pointer into an empty string.
std::string text_of(Dbptr db, int code) {
    char *t = nullptr;
    return dbquery(db, code, &t) == 0 && t ? t : "";
}

// A code outside the list is shown as its number after "type ", so an unknown type still gets a
// readable cell.
std::string type_name(long type) {
    switch (type) {
    case dbREAL: return "Real";
    case dbINTEGER: return "Integer";
    case dbTIME: return "Time";
    case dbYEARDAY: return "YearDay";
    case dbSTRING: return "String";
    case dbBFLOAT: return "Bfloat";
    case dbBDOUBLE: return "Bdouble";
    case dbBSHORT: return "Bshort";
    case dbBINT: return "Bint";
    case dbDBPTR: return "Dbptr";
    default: return "type " + std::to_string(type);
    }
}

// A detail text as the schema holds it (indented to its place in the
// file), each line trimmed and indented by four blanks, without blank
// lines at either end.
void print_detail(const std::string &detail) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With <= an empty text, or one ending in a newline, yields a last empty line, which is popped
    // below. The loop still ends, since start becomes size + 1 after that line.
    while (start <= detail.size()) {
        size_t end = detail.find('\n', start);
        if (end == std::string::npos) end = detail.size();
        std::string line = detail.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t\r");
        // For "  ab " first is 2 and the last non-blank is 3, so 3 + 1 - 2 = 2 characters are
        // kept. A line of blanks alone has no first and becomes empty.
        line = first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    size_t i = 0;
    while (i < lines.size() && lines[i].empty()) i++;
    for (; i < lines.size(); i++) {
        if (lines[i].empty())
            std::printf("\n");
        else
            std::printf("    %s\n", lines[i].c_str());
    }
}

// The entries must be C strings; they are joined by single blanks, and an empty list gives an
// empty string.
std::string joined(Tbl *list) {
    std::string s;
    for (long i = 0; i < maxtbl(list); i++) {
        if (i) s += ' ';
        s += static_cast<char *>(gettbl(list, i));
    }
    return s;
}

// One attribute as a line of cells, read through a field that uses it.
std::vector<std::string> attribute_cells(Dbptr field, const std::string &name) {
    long type = 0, size = 0;
    dbquery(field, dbFIELD_TYPE, &type);
    dbquery(field, dbFIELD_SIZE, &size);
    // The order here must match the heading rows in show_table and show_schema, and the row
    // show_schema writes for an attribute no table uses.
    return {name,
            type_name(type),
            std::to_string(size),
            text_of(field, dbFIELD_FORMAT),
            text_of(field, dbNULL),
            text_of(field, dbFIELD_UNITS),
            text_of(field, dbFIELD_DESCRIPTION)};
}

Columns attribute_columns() {
    Columns c;
    // Marks the third cell, the width, the only numeric one in an attribute row.
    c.right = {false, false, true};
    return c;
}

int show_table(Dbptr table) {
    const std::string name = text_of(table, dbTABLE_NAME);
    const std::string desc = text_of(table, dbTABLE_DESCRIPTION);
    std::printf("table %s of schema %s%s%s\n", name.c_str(), text_of(table, dbSCHEMA_NAME).c_str(),
                desc.empty() ? "" : ": ", desc.c_str());
    print_detail(text_of(table, dbTABLE_DETAIL));

    long size = 0;
    dbquery(table, dbRECORD_SIZE, &size);
    Tbl *fields = nullptr;
    dbquery(table, dbTABLE_FIELDS, &fields);
    std::printf("\n%ld fields, records of %ld bytes:\n", maxtbl(fields), size);
    std::vector<std::vector<std::string>> lines{{"field", "type", "width", "format", "null", "units", "description"}};
    const std::vector<std::string> names = field_names(table);
    for (size_t i = 0; i < names.size(); i++) {
        Dbptr field = table;
        // The position in names serves as the field number, so field_names has to list the fields
        // in table order.
        field.field = static_cast<long>(i);
        lines.push_back(attribute_cells(field, names[i]));
    }
    Columns columns = attribute_columns();
    // Every row, headings included, is fitted before the first is printed, since a later row may
    // be the widest.
    for (const auto &l : lines) columns.fit(l);
    for (const auto &l : lines) columns.print(l);

    std::printf("\n");
    const struct {
        const char *label;
        int code;
    } keys[] = {{"primary key", dbPRIMARY_KEY}, {"alternate key", dbALTERNATE_KEY}, {"foreign keys", dbFOREIGN_KEYS}};
    Columns key_columns;
    std::vector<std::vector<std::string>> key_lines;
    for (const auto &k : keys) {
        Tbl *list = nullptr;
        dbquery(table, k.code, &list);
        // A key kind with an empty list gets no row; "none" appears below only if there is no id
        // name either.
        if (maxtbl(list)) key_lines.push_back({k.label, joined(list)});
    }
    const std::string defines = text_of(table, dbUNIQUE_ID_NAME);
    if (!defines.empty()) key_lines.push_back({"defines", defines});
    if (key_lines.empty()) key_lines.push_back({"keys", "none"});
    for (const auto &l : key_lines) key_columns.fit(l);
    for (const auto &l : key_lines) key_columns.print(l);
    return 0;
}

int show_schema(Dbptr db) {
    const std::string desc = text_of(db, dbSCHEMA_DESCRIPTION);
    std::printf("schema %s%s%s\n", text_of(db, dbSCHEMA_NAME).c_str(), desc.empty() ? "" : ": ", desc.c_str());
    print_detail(text_of(db, dbSCHEMA_DETAIL));

    long slots = 0;
    dbquery(db, dbTABLE_COUNT, &slots);
    std::vector<std::vector<std::string>> tables;
    for (long t = 0; t < slots; t++) {
        Dbptr table = db;
        table.table = t;
        char *name = nullptr;
        // A slot without a table name is skipped, so the count printed is that of the rows
        // gathered, not of slots.
        if (dbquery(table, dbTABLE_NAME, &name) != 0) continue;
        long fields = 0;
        dbquery(table, dbFIELD_COUNT, &fields);
        Tbl *primary = nullptr;
        dbquery(table, dbPRIMARY_KEY, &primary);
        tables.push_back({name, std::to_string(fields), joined(primary), text_of(table, dbTABLE_DESCRIPTION)});
    }
    std::printf("\n%zu tables:\n", tables.size());
    // The headings go in after the count is printed; earlier they would be counted as a table.
    tables.insert(tables.begin(), {"table", "fields", "primary key", "description"});
    Columns table_columns;
    table_columns.right = {false, true};
    for (const auto &l : tables) table_columns.fit(l);
    for (const auto &l : tables) table_columns.print(l);

    Tbl *attributes = nullptr;
    dbquery(db, dbSCHEMA_FIELDS, &attributes);
    std::printf("\n%ld attributes:\n", maxtbl(attributes));
    std::vector<std::vector<std::string>> lines{{"name", "type", "width", "format", "null", "units", "description"}};
    for (long i = 0; i < maxtbl(attributes); i++) {
        char *a = static_cast<char *>(gettbl(attributes, i));
        // An attribute is reached through a table that uses it.
        Tbl *users = dbtables(db, a);
        // The first table using the attribute is enough to read it through. Without one, the
        // invalid pointer fails the field test below and the row says so.
        Dbptr field = maxtbl(users) ? dblookup(db, nullptr, static_cast<char *>(gettbl(users, 0)), a, nullptr)
                                    : dbinvalid();
        if (field.field >= 0)
            lines.push_back(attribute_cells(field, a));
        else
            lines.push_back({a, "", "", "", "", "", "(used by no table)"});
    }
    Columns columns = attribute_columns();
    for (const auto &l : lines) columns.fit(l);
    for (const auto &l : lines) columns.print(l);
    return 0;
}

}  // namespace

int cmd_schema(const Args &args) {
    std::string database_name = args.positional[0], name;
    // Negative means failure; positive means the first argument already named a table, which is
    // split into database_name and name. A second argument would then name a table twice and is
    // refused.
    const int given = database_of_table(&database_name, &name);
    if (given < 0) return kBadData;
    if (given > 0 && args.positional.size() > 1)
        return usage_error(*args.command, "give the table once: " + args.positional[0] + ", or " + database_name +
                                              " " + args.positional[1]);
    if (args.positional.size() > 1) name = args.positional[1];
    // Points into database_name, so that string must not change from here on.
    const char *database = database_name.c_str();
    Dbptr db;
    if (open_database(database, &db) != 0) return kBadData;
    // Stays kBadData when the table is not found, so that branch only has to register the reason.
    int status = kBadData;
    if (name.empty()) {
        status = lgdb::show_schema(db);
    } else {
        const Dbptr table = dblookup(db, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
        if (table.table >= 0)
            status = show_table(table);
        else
            elog_log(0, "no table %s in database %s of schema %s%s\n", name.c_str(), database,
                     text_of(db, dbSCHEMA_NAME).c_str(), did_you_mean(name, table_names(db)).c_str());
    }
    dbclose(db);
    return status;
}

}  // namespace lgdb
