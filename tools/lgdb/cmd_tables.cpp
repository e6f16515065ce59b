// lgdb tables: every table of a database's schema with its record count,
// record size and file, or "absent" when it has no file; "invalid" or
// "unreadable" (and exit status 1) when its file is there but can't be read;
// then, after a blank line, how the database's writers lock its tables.
#include <cstdio>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

int cmd_tables(const Args &args) {
    std::string database = args.positional[0], table;
    if (database_of_table(&database, &table) < 0) return kBadData;
    Dbptr db;
    if (open_database(database.c_str(), &db) != 0) return kBadData;
    Arr *files = nullptr;
    dbquery(db, dbDATABASE_FILES, &files);
    int status = 0;
    std::vector<std::vector<std::string>> rows{{"table", "records", "size", "file"}};
    long slots = 0;
    dbquery(db, dbTABLE_COUNT, &slots);
    for (long t = 0; t < slots; t++) {
        Dbptr table = db;
        table.table = t;
        char *name = nullptr;
        if (dbquery(table, dbTABLE_NAME, &name) != 0) continue;  // a freed slot
        // Cells: name, records, record size, file.
        // Names and paths are shown escaped: a path may hold any byte.
        std::vector<std::string> row{escaped(name), "-", "", "absent"};
        long is_view = 0, is_transient = 0;
        dbquery(table, dbTABLE_IS_VIEW, &is_view);
        dbquery(table, dbTABLE_IS_TRANSIENT, &is_transient);
        long size = 0, count = 0;
        dbquery(table, dbRECORD_SIZE, &size);
        row[2] = std::to_string(size);
        if (is_view || is_transient) {
            dbquery(table, dbRECORD_COUNT, &count);
            row[1] = std::to_string(count);
            row[3] = is_view ? "(view, in memory)" : "(transient, in memory)";
        } else if (const int bad = check_table_file(table)) {
            // Not shown as a table of no records: the file is there, and
            // broken or out of reach.
            row[1] = bad == 1 ? "invalid" : "unreadable";
            char *path = nullptr;
            dbquery(table, dbTABLE_FILENAME, &path);
            row[3] = escaped(path ? path : "");
            status = 1;
        } else if (getarr(files, name)) {
            dbquery(table, dbRECORD_COUNT, &count);
            char *path = nullptr;
            dbquery(table, dbTABLE_FILENAME, &path);
            row[3] = escaped(path ? path : "");
            row[1] = std::to_string(count);
        }
        rows.push_back(row);
    }
    Columns columns;
    columns.right = {false, true, true};
    for (const auto &r : rows) columns.fit(r);
    for (const auto &r : rows) columns.print(r);
    std::printf("\n%s\n", locking_line(db).c_str());
    dbclose(db);
    return status;
}

}  // namespace lgdb
