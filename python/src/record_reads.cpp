// Reading one record of a table or view, its count and its fields.  Each
// value is read by dbget (its text, for the null test against the null
// record's text) and dbgetv (its value); whole columns are columns.cpp's.
#include <pybind11/stl.h>

#include "binding.h"

namespace lgpy {

namespace {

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
    if (f.bundle_count) {
        cell.null = false;
        return bundle_records(f, record, &cell.i);
    }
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

long record_count(long database, long table) {
    Dbptr t = relation_ptr(database, table);
    const long n = dbquery(t, dbRECORD_COUNT, nullptr);
    if (n < 0) fail("cannot count the records of " + relation_name(t));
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

void bind_record_reads(py::module_ &m) {
    m.def("record_count", &record_count);

    m.def("field_names", [](long database, long table) { return field_names(relation_ptr(database, table)); });

    // name, type code, width, null text, units, description of each field.
    m.def("fields", [](long database, long table) {
        Dbptr t = relation_ptr(database, table);
        py::list out;
        for (const auto &name : field_names(t)) {
            FieldInfo f = field_info(t, name);
            char *units = nullptr, *description = nullptr;
            if (f.bundle_count) {
                out.append(py::make_tuple(name, f.type, f.size, "", "", "records in the group"));
                continue;
            }
            if (dbquery(f.ptr, dbFIELD_UNITS, &units) != 0 || dbquery(f.ptr, dbFIELD_DESCRIPTION, &description) != 0)
                fail("cannot query field " + name);
            out.append(py::make_tuple(name, f.type, f.size, f.null_text, units ? units : "",
                                      description ? description : ""));
        }
        return out;
    });

    // One record as a list of values in field order; nulls as None unless
    // kept.
    m.def("record", [](long database, long table, long record, bool keep_nulls) {
        Dbptr t = relation_ptr(database, table);
        std::vector<FieldInfo> fields = field_infos(t, field_names(t));
        py::list out;
        for (auto &f : fields) {
            std::string buf(static_cast<size_t>(f.size) + 1, '\0');
            Cell c;
            if (!read_cell(f, record, buf, c)) fail("cannot read record " + std::to_string(record) + " of " + relation_name(t));
            out.append(cell_object(f, c, keep_nulls));
        }
        return out;
    });
}

}  // namespace lgpy
