// _liblg: the compiled half of the Python package.  Use the package liblg
// itself; these calls are its building blocks.
#include <pybind11/stl.h>

#include "binding.h"


PYBIND11_MODULE(_liblg, m) {
    namespace py = pybind11;
    m.doc() = "The compiled calls of the liblg package; use the liblg package itself.";
    auto library_error = py::register_exception<lgpy::LibraryError>(m, "LibraryError", PyExc_RuntimeError);
    // A key conflict carries the record that holds the key.
    static py::exception<lgpy::ConflictError> conflict(m, "ConflictError", library_error.ptr());
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const lgpy::ConflictError &e) {
            PyErr_SetObject(conflict.ptr(), py::make_tuple(e.what(), e.record).ptr());
        }
    });

    m.def("version", [] { return std::string(lg_version()); });
    // Messages left in the error register (none after any call here).
    m.def("message_count", [] { return elog_count(); });

    elog_set_reporter(lgpy::keep_report, nullptr);
    m.def("take_reports", &lgpy::take_reports);

    lgpy::bind_database(m);
    lgpy::bind_record_reads(m);
    lgpy::bind_columns(m);
    lgpy::bind_views(m);
    lgpy::bind_writes(m);
    lgpy::bind_seismo(m);
}
