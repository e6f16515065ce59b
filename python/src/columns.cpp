// Whole columns of a table or view: dbread_columns fills numpy arrays
// directly, with the GIL released (numbers and null flags, and texts into
// one buffer of fixed width per value), then the texts become Python
// strings, one object for each distinct text of a column.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binding.h"

namespace lgpy {

namespace {

static_assert(sizeof(long) == sizeof(int64_t), "dbread_columns' long values fill int64 arrays");
static_assert(sizeof(bool) == sizeof(unsigned char), "its null flags fill bool arrays");

// The C type dbread_columns reads a field of type into.
int kind_of(long type) {
    switch (type) {
    case dbINTEGER:
    case dbYEARDAY: return dbINTEGER;
    case dbREAL:
    case dbTIME: return dbREAL;
    default: return dbSTRING;
    }
}

// One column's arrays, made with the GIL held: the values (int64, float64,
// or for texts a buffer of `width` bytes per value) and the null mask.
struct ColumnArrays {
    const FieldInfo *field = nullptr;
    int kind = 0;
    long width = 0;
    py::array values;
    py::array_t<bool> mask;
};

// Distinct texts are few in most columns (stations, phases, channels):
// one string object each, shared by the rows, up to this many kept.
constexpr size_t kSharedTexts = 1 << 16;

// The texts of a column as an object array: None for a null unless kept;
// a text type other than String without its leading blanks, as its record
// shows it.
py::array text_objects(const ColumnArrays &c, long count, bool keep_nulls) {
    py::array out(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)});
    auto **objects = static_cast<PyObject **>(out.mutable_data());
    const char *texts = static_cast<const char *>(c.values.data());
    const bool *nulls = c.mask.data();
    const bool lead = c.field->type != dbSTRING;
    std::unordered_map<std::string_view, PyObject *> shared;
    for (long i = 0; i < count; i++) {
        PyObject *object;
        if (nulls[i] && !keep_nulls) {
            object = Py_None;
            Py_INCREF(object);
        } else {
            const char *text = texts + i * c.width;
            if (lead)
                while (*text == ' ') text++;
            const std::string_view key(text, std::strlen(text));
            auto found = shared.find(key);
            if (found != shared.end()) {
                object = found->second;
                Py_INCREF(object);
            } else {
                object = PyUnicode_FromStringAndSize(key.data(), static_cast<py::ssize_t>(key.size()));
                if (!object) throw py::error_already_set();
                if (shared.size() < kSharedTexts) shared.emplace(key, object);
            }
        }
        // The array was made holding None.
        Py_XDECREF(objects[i]);
        objects[i] = object;
    }
    return out;
}

}  // namespace

void bind_columns(py::module_ &m) {
    // Whole columns: for each field (name, type, values, null mask).  Numbers
    // come as numpy arrays (nulls as NaN for reals unless kept), texts as
    // object arrays with None for nulls unless kept.
    m.def("columns", [](long database, long table, const std::vector<std::string> &names, bool keep_nulls) {
        Dbptr t = relation_ptr(database, table);
        std::vector<FieldInfo> fields = field_infos(t, names);
        const long n = dbquery(t, dbRECORD_COUNT, nullptr);
        if (n < 0) fail("cannot count the records of " + relation_name(t));
        const auto count = static_cast<py::ssize_t>(n);

        std::vector<ColumnArrays> arrays(fields.size());
        std::vector<Dbcolumn> asked;
        for (size_t k = 0; k < fields.size(); k++) {
            ColumnArrays &c = arrays[k];
            c.field = &fields[k];
            c.kind = fields[k].bundle_count ? dbINTEGER : kind_of(fields[k].type);
            c.mask = py::array_t<bool>(count);
            if (c.kind == dbINTEGER) {
                c.values = py::array_t<int64_t>(count);
            } else if (c.kind == dbREAL) {
                c.values = py::array_t<double>(count);
            } else {
                c.width = fields[k].size + 1;
                c.values = py::array_t<char>(count * static_cast<py::ssize_t>(c.width));
            }
            // A grouped table's count is no field of the library's: read below.
            if (!fields[k].bundle_count)
                asked.push_back(Dbcolumn{fields[k].name.c_str(), c.kind, c.width, c.values.mutable_data(),
                                         reinterpret_cast<unsigned char *>(c.mask.mutable_data())});
        }

        int status = 0;
        long bad_record = -1;
        {
            py::gil_scoped_release release;
            status = dbread_columns(t, 0, n, static_cast<long>(asked.size()), asked.data());
            for (ColumnArrays &c : arrays) {
                if (status != 0) break;
                bool *nulls = c.mask.mutable_data();
                if (c.field->bundle_count) {
                    auto *values = static_cast<int64_t *>(c.values.mutable_data());
                    for (long r = 0; r < n; r++) {
                        long records = 0;
                        if (!bundle_records(*c.field, r, &records)) {
                            status = dbINVALID;
                            bad_record = r;
                            break;
                        }
                        values[r] = records;
                        nulls[r] = false;
                    }
                } else if (c.kind == dbREAL && !keep_nulls) {
                    auto *values = static_cast<double *>(c.values.mutable_data());
                    for (long r = 0; r < n; r++)
                        if (nulls[r]) values[r] = std::numeric_limits<double>::quiet_NaN();
                }
            }
        }
        if (status != 0)
            fail(bad_record >= 0 ? "cannot read record " + std::to_string(bad_record) + " of " + relation_name(t)
                                 : "cannot read the columns of " + relation_name(t));

        py::list out;
        for (const ColumnArrays &c : arrays) {
            py::object values = c.kind == dbSTRING ? text_objects(c, n, keep_nulls) : c.values;
            out.append(py::make_tuple(c.field->name, c.field->type, values, c.mask));
        }
        return out;
    });
}

}  // namespace lgpy
