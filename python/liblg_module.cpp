// _liblg: the compiled half of the Python package, a few calls over the
// library's C API.  Every read goes through dbopen, dbquery, dbget and
// dbgetv; the package's Python half adds the objects and the rules of
// sharing.  A failed call raises LibraryError with the messages the library
// registered, and leaves the register empty.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "lg/db.h"

namespace py = pybind11;

namespace {

// Raised as liblg.Error by the Python half.
struct LibraryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The registered messages, taken out of the register; `fallback` when the
// call registered none.
std::string take_messages(const std::string &fallback) {
    char *text = elog_string(0);
    std::string message = text ? text : "";
    std::free(text);
    elog_clear_register(0);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message.empty() ? fallback : message;
}

[[noreturn]] void fail(const std::string &fallback) { throw LibraryError(take_messages(fallback)); }

std::string trimmed(const std::string &s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

Dbptr database_ptr(long id) { return Dbptr{id, dbALL, dbALL, dbALL}; }

Dbptr table_ptr(long id, const std::string &name) {
    Dbptr db = dblookup(database_ptr(id), nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
    if (db.table < 0) {
        // dblookup registers nothing for a name that is no table.
        take_messages("");
        throw py::key_error("no table '" + name + "' in the database");
    }
    return db;
}

// What the column and record reads need to know of one field.
struct FieldInfo {
    std::string name;
    long type = 0;
    long size = 0;
    std::string null_text;  // the null record's text of the field, trimmed
    Dbptr ptr{};
};

FieldInfo field_info(Dbptr table, const std::string &name) {
    FieldInfo f;
    f.name = name;
    f.ptr = dblookup(table, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    if (f.ptr.field < 0) {
        take_messages("");
        throw py::key_error("no field '" + name + "' in the table");
    }
    f.type = dbquery(f.ptr, dbFIELD_TYPE, nullptr);
    f.size = dbquery(f.ptr, dbFIELD_SIZE, nullptr);
    if (f.type < 0 || f.size < 0) fail("cannot query field " + name);
    if (f.type == dbDBPTR || (f.type >= dbBFLOAT && f.type <= dbBINT))
        throw LibraryError("field " + name + " is of a binary type, which is not read here");
    Dbptr null = f.ptr;
    null.record = dbNULL;
    std::string buf(static_cast<size_t>(f.size) + 1, '\0');
    // A relation without a null record has no nulls to tell apart.
    if (dbget(null, buf.data()) == 0)
        f.null_text = trimmed(std::string(buf.c_str()));
    else
        take_messages("");
    return f;
}

std::vector<FieldInfo> field_infos(Dbptr table, const std::vector<std::string> &names) {
    std::vector<FieldInfo> fields;
    for (const auto &n : names) fields.push_back(field_info(table, n));
    return fields;
}

std::vector<std::string> field_names(Dbptr table) {
    Tbl *list = nullptr;
    if (dbquery(table, dbTABLE_FIELDS, &list) != 0) fail("cannot list the fields of the table");
    std::vector<std::string> names;
    for (long i = 0; i < maxtbl(list); i++) names.emplace_back(static_cast<char *>(gettbl(list, i)));
    return names;
}

// One cell: its text (for the null test) and its value by type.
struct Cell {
    bool null = false;
    long i = 0;
    double d = 0;
    std::string s;
};

// Reads field f of record `record`; false with the library's messages
// left registered when a read fails.
bool read_cell(FieldInfo &f, long record, std::string &buf, Cell &cell) {
    Dbptr p = f.ptr;
    p.record = record;
    if (dbget(p, buf.data()) != 0) return false;
    const std::string text = trimmed(std::string(buf.c_str()));
    cell.null = text == f.null_text;
    char *name = const_cast<char *>(f.name.c_str());
    switch (f.type) {
    case dbINTEGER:
    case dbYEARDAY:
        return dbgetv(p, nullptr, name, &cell.i, nullptr) == 0;
    case dbREAL:
    case dbTIME:
        return dbgetv(p, nullptr, name, &cell.d, nullptr) == 0;
    case dbSTRING:
        if (dbgetv(p, nullptr, name, buf.data(), nullptr) != 0) return false;
        cell.s = buf.c_str();
        return true;
    default:
        // Other text types (boolean, link, waveform): the text as stored.
        cell.s = text;
        return true;
    }
}

long record_count(long id, const std::string &table) {
    const long n = dbquery(table_ptr(id, table), dbRECORD_COUNT, nullptr);
    if (n < 0) fail("cannot count the records of " + table);
    return n;
}

py::object cell_object(const FieldInfo &f, const Cell &c, bool keep_nulls) {
    if (c.null && !keep_nulls) return py::none();
    switch (f.type) {
    case dbINTEGER:
    case dbYEARDAY:
        return py::int_(c.i);
    case dbREAL:
    case dbTIME:
        return py::float_(c.d);
    default:
        return py::str(c.s);
    }
}

}  // namespace

PYBIND11_MODULE(_liblg, m) {
    m.doc() = "The compiled calls of the liblg package; use the liblg package itself.";
    py::register_exception<LibraryError>(m, "LibraryError", PyExc_RuntimeError);

    m.def("version", [] { return std::string(lg_version()); });

    // Messages left in the error register (none after any call here).
    m.def("message_count", [] { return elog_count(); });

    // The database id the library gives the path; the same id for a path
    // already open, whatever the mode.
    m.def("open", [](const std::string &path, const std::string &mode) {
        if (mode != "r" && mode != "r+") throw LibraryError("mode must be \"r\" or \"r+\", not \"" + mode + "\"");
        Dbptr db;
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>(mode.c_str()), &db) != 0)
            fail("cannot open database " + path);
        elog_clear_register(0);
        return static_cast<long>(db.database);
    });

    m.def("close", [](long id) {
        if (dbclose(database_ptr(id)) != 0) fail("cannot close database");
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

    m.def("has_table", [](long id, const std::string &table) {
        Dbptr db = dblookup(database_ptr(id), nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
        take_messages("");
        return db.table >= 0;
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

    m.def("record_count", &record_count);

    m.def("field_names", [](long id, const std::string &table) { return field_names(table_ptr(id, table)); });

    // name, type code, width, null text, units, description of each field.
    m.def("fields", [](long id, const std::string &table) {
        Dbptr t = table_ptr(id, table);
        py::list out;
        for (const auto &name : field_names(t)) {
            FieldInfo f = field_info(t, name);
            char *units = nullptr, *description = nullptr;
            if (dbquery(f.ptr, dbFIELD_UNITS, &units) != 0 || dbquery(f.ptr, dbFIELD_DESCRIPTION, &description) != 0)
                fail("cannot query field " + name);
            out.append(py::make_tuple(name, f.type, f.size, f.null_text, units ? units : "",
                                      description ? description : ""));
        }
        return out;
    });

    // One record as a list of values in field order; nulls as None unless
    // kept.
    m.def("record", [](long id, const std::string &table, long record, bool keep_nulls) {
        Dbptr t = table_ptr(id, table);
        std::vector<FieldInfo> fields = field_infos(t, field_names(t));
        py::list out;
        for (auto &f : fields) {
            std::string buf(static_cast<size_t>(f.size) + 1, '\0');
            Cell c;
            if (!read_cell(f, record, buf, c)) fail("cannot read record " + std::to_string(record) + " of " + table);
            out.append(cell_object(f, c, keep_nulls));
        }
        return out;
    });

    // Whole columns: for each field (type, values, null mask).  Numbers come
    // as numpy arrays (nulls as NaN for reals unless kept), texts as lists
    // with None for nulls unless kept.  The loop runs without the GIL.
    m.def("columns", [](long id, const std::string &table, const std::vector<std::string> &names, bool keep_nulls) {
        Dbptr t = table_ptr(id, table);
        std::vector<FieldInfo> fields = field_infos(t, names);
        const long n = dbquery(t, dbRECORD_COUNT, nullptr);
        if (n < 0) fail("cannot count the records of " + table);
        const size_t count = static_cast<size_t>(n);
        std::vector<std::vector<long>> ints(fields.size());
        std::vector<std::vector<double>> reals(fields.size());
        std::vector<std::vector<std::string>> texts(fields.size());
        std::vector<std::vector<bool>> nulls(fields.size(), std::vector<bool>(count));
        bool ok = true;
        long bad_record = 0;
        {
            py::gil_scoped_release release;
            for (size_t k = 0; k < fields.size() && ok; k++) {
                FieldInfo &f = fields[k];
                std::string buf(static_cast<size_t>(f.size) + 1, '\0');
                const bool is_int = f.type == dbINTEGER || f.type == dbYEARDAY;
                const bool is_real = f.type == dbREAL || f.type == dbTIME;
                if (is_int) ints[k].resize(count);
                else if (is_real) reals[k].resize(count);
                else texts[k].resize(count);
                Cell c;
                for (size_t r = 0; r < count; r++) {
                    if (!read_cell(f, static_cast<long>(r), buf, c)) {
                        ok = false;
                        bad_record = static_cast<long>(r);
                        break;
                    }
                    nulls[k][r] = c.null;
                    if (is_int) ints[k][r] = c.i;
                    else if (is_real) reals[k][r] = c.null && !keep_nulls ? std::numeric_limits<double>::quiet_NaN() : c.d;
                    else texts[k][r] = std::move(c.s);
                }
            }
        }
        if (!ok) fail("cannot read record " + std::to_string(bad_record) + " of " + table);
        py::list out;
        for (size_t k = 0; k < fields.size(); k++) {
            const FieldInfo &f = fields[k];
            py::array_t<bool> mask(static_cast<py::ssize_t>(count));
            auto m = mask.mutable_unchecked<1>();
            for (size_t r = 0; r < count; r++) m(static_cast<py::ssize_t>(r)) = nulls[k][r];
            py::object values;
            if (f.type == dbINTEGER || f.type == dbYEARDAY) {
                py::array_t<int64_t> a(static_cast<py::ssize_t>(count));
                auto v = a.mutable_unchecked<1>();
                for (size_t r = 0; r < count; r++) v(static_cast<py::ssize_t>(r)) = ints[k][r];
                values = a;
            } else if (f.type == dbREAL || f.type == dbTIME) {
                py::array_t<double> a(static_cast<py::ssize_t>(count));
                auto v = a.mutable_unchecked<1>();
                for (size_t r = 0; r < count; r++) v(static_cast<py::ssize_t>(r)) = reals[k][r];
                values = a;
            } else {
                py::list l;
                for (size_t r = 0; r < count; r++) {
                    if (nulls[k][r] && !keep_nulls) l.append(py::none());
                    else l.append(py::str(texts[k][r]));
                }
                values = l;
            }
            out.append(py::make_tuple(f.name, f.type, values, mask));
        }
        return out;
    });
}
