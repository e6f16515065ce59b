// Adding records through checked insertion: each record is set up in the
// table's scratch record from its null record, the given fields written
// into it, and added by dbaddchk, which draws a null id from dbnextid and
// refuses a key another record holds.
#include <pybind11/stl.h>

#include <cmath>

#include "binding.h"

namespace lgpy {

namespace {

// Writes one value into field f of the scratch record.
void put_value(Dbptr scratch, const FieldInfo &f, const py::handle &value) {
    char *name = const_cast<char *>(f.name.c_str());
    int status = 0;
    switch (f.type) {
    case dbINTEGER:
    case dbYEARDAY: {
        long v;
        if (py::isinstance<py::float_>(value)) {
            const double d = value.cast<double>();
            if (d != std::floor(d))
                throw py::value_error("field " + f.name + " takes whole numbers, not " + std::to_string(d));
            v = static_cast<long>(d);
        } else {
            v = py::reinterpret_borrow<py::object>(value).cast<long>();
        }
        status = dbputv(scratch, nullptr, name, v, nullptr);
        break;
    }
    case dbREAL:
    case dbTIME: {
        const double v = py::reinterpret_borrow<py::object>(value).cast<double>();
        status = dbputv(scratch, nullptr, name, v, nullptr);
        break;
    }
    default: {
        if (!py::isinstance<py::str>(value))
            throw py::type_error("field " + f.name + " takes text, not " + std::string(py::str(value.get_type())));
        const std::string v = value.cast<std::string>();
        status = dbputv(scratch, nullptr, name, v.c_str(), nullptr);
        break;
    }
    }
    if (status != 0) fail("cannot set field " + f.name);
}

}  // namespace

void bind_writes(py::module_ &m) {
    // Adds each record (a list of (field, value) pairs; None values are
    // left null) to table `table`; the record numbers, as dbaddchk gives
    // them (an exact repeat of a record gives that record's number).  A
    // key conflict raises ConflictError with the record that holds the
    // key; the records before it stay added.
    m.def("append", [](long database, long table, const std::vector<std::vector<std::pair<std::string, py::object>>> &records) {
        Dbptr t = relation_ptr(database, table);
        long is_view = 0;
        dbquery(t, dbTABLE_IS_VIEW, &is_view);
        if (is_view) throw LibraryError("records are added to tables, not to views");
        const std::string table_name = relation_name(t);
        Dbptr null = t, scratch = t;
        null.record = dbNULL;
        scratch.record = dbSCRATCH;
        const long size = dbquery(t, dbRECORD_SIZE, nullptr);
        if (size < 0) fail("cannot query table " + table_name);
        std::string blank(static_cast<size_t>(size) + 1, '\0');
        if (dbget(null, blank.data()) != 0) fail("table " + table_name + " has no null record");
        std::vector<long> numbers;
        for (const auto &record : records) {
            if (dbput(scratch, blank.data()) != 0) fail("cannot set up a record of " + table_name);
            for (const auto &[name, value] : record) {
                const FieldInfo f = field_info(t, name);
                if (value.is_none()) continue;
                put_value(scratch, f, value);
            }
            long added;
            {
                py::gil_scoped_release release;
                added = dbaddchk(t, nullptr);
            }
            if (added <= -103) {
                const long holder = -(added + 103);
                // The library's message names the record and the field that differs.
                throw ConflictError(take_messages("record " + std::to_string(holder) + " of " + table_name +
                                                  " holds the new record's key"),
                                    holder);
            }
            if (added < 0) fail("cannot add a record to " + table_name);
            report_registered();
            numbers.push_back(added);
        }
        return numbers;
    });
}

}  // namespace lgpy
