// _liblg: the compiled half of the Python package.  Use the package liblg
// itself; these calls are its building blocks.
#include <pybind11/stl.h>

#include <deque>
#include <mutex>
#include <string>

#include "binding.h"

namespace {

// Reports the library makes at once (a value cut to fit its field, say),
// kept for the Python half to raise as warnings after the call: the
// reporter may run on any thread, without the GIL.
struct Reports {
    std::mutex lock;
    std::deque<std::string> texts;
};

Reports &reports() {
    static Reports *kept = new Reports;  // outlives the interpreter's teardown
    return *kept;
}

void keep_report(const char *message, void *) {
    Reports &r = reports();
    std::lock_guard<std::mutex> g(r.lock);
    r.texts.emplace_back(message);
    while (r.texts.size() > 1000) r.texts.pop_front();
}

}  // namespace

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

    elog_set_reporter(keep_report, nullptr);
    m.def("take_reports", [] {
        Reports &r = reports();
        std::lock_guard<std::mutex> g(r.lock);
        std::vector<std::string> out(r.texts.begin(), r.texts.end());
        r.texts.clear();
        return out;
    });

    lgpy::bind_database(m);
    lgpy::bind_record_reads(m);
    lgpy::bind_views(m);
    lgpy::bind_writes(m);
}
