// Opening and closing databases, and finding their tables.
#include <pybind11/stl.h>

#include "binding.h"

namespace lgpy {

void bind_database(py::module_ &m) {
    // The database id the library gives the path; the same id for a path
    // already open, whatever the mode.
    m.def("open", [](const std::string &path, const std::string &mode) {
        if (mode != "r" && mode != "r+") throw LibraryError("mode must be \"r\" or \"r+\", not \"" + mode + "\"");
        Dbptr db;
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>(mode.c_str()), &db) != 0)
            fail("cannot open database " + path);
        report_registered();
        return static_cast<long>(db.database);
    });

    m.def("close", [](long id) {
        if (dbclose(database_ptr(id)) != 0) fail("cannot close database");
    });

    // The path the database was opened by.
    m.def("database_name", [](long id) {
        char *name = nullptr;
        if (dbquery(database_ptr(id), dbDATABASE_NAME, &name) != 0 || !name) fail("cannot query the database");
        return std::string(name);
    });

    m.def("is_writable", [](long id) {
        long writable = 0;
        if (dbquery(database_ptr(id), dbDATABASE_IS_WRITABLE, &writable) != 0) fail("cannot query the database");
        return writable != 0;
    });

    // The tables whose file exists along the database's table path, as
    // lgdb tables finds them.
    m.def("tables", [](long id) {
        Arr *files = nullptr;
        if (dbquery(database_ptr(id), dbDATABASE_FILES, &files) != 0) fail("cannot list the table files");
        std::vector<std::string> names;
        Tbl *keys = keysarr(files);
        for (long i = 0; i < maxtbl(keys); i++) names.emplace_back(static_cast<char *>(gettbl(keys, i)));
        freetbl(keys, nullptr);
        return names;
    });

    // Every relation of the schema, for suggestions.
    m.def("schema_tables", [](long id) {
        Tbl *list = nullptr;
        if (dbquery(database_ptr(id), dbSCHEMA_TABLES, &list) != 0) fail("cannot list the schema's tables");
        std::vector<std::string> names;
        for (long i = 0; i < maxtbl(list); i++) names.emplace_back(static_cast<char *>(gettbl(list, i)));
        return names;
    });

    // The table number of a name (a table, or a view saved or made in this
    // database), or -1.
    m.def("lookup", [](long id, const std::string &table) {
        Dbptr db = dblookup(database_ptr(id), nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
        take_messages("");
        return db.table >= 0 ? static_cast<long>(db.table) : -1L;
    });

    // Why name is no table of the database, in the library's words.  Only
    // for a plain name: dbopen_table would open the database before a "."
    // of a dotted one, or read standard input for "-".
    m.def("missing_table_message", [](long id, const std::string &name) {
        const std::string fallback = "Can't open table " + name;
        if (name.empty() || name == "-" || name.find_first_of("./") != std::string::npos) return fallback;
        Dbptr db = database_ptr(id);
        if (dbopen_table(const_cast<char *>(name.c_str()), const_cast<char *>("r"), &db) != dbINVALID) {
            take_messages("");
            return std::string();
        }
        return take_messages(fallback);
    });
}

}  // namespace lgpy
