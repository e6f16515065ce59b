// The compiled module _liblg: what its files share.  Each calls the
// library's public C API only.  A relation (a table or a view) crosses to
// Python as its database and table numbers; a failed call raises
// LibraryError with the messages the library registered, and leaves the
// register empty.
#ifndef LG_PYTHON_BINDING_H
#define LG_PYTHON_BINDING_H

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lg/db.h"

namespace lgpy {

namespace py = pybind11;

// Raised as liblg.Error by the Python half.
struct LibraryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raised as liblg.ConflictError: a record another record's key holds.
struct ConflictError : LibraryError {
    ConflictError(const std::string &message, long record) : LibraryError(message), record(record) {}
    long record;
};

// The registered messages, taken out of the register; `fallback` when the
// call registered none.
std::string take_messages(const std::string &fallback);

[[noreturn]] void fail(const std::string &fallback);

// Reports for the Python half to raise as warnings after the call: those
// the library makes at once (a value cut to fit its field, say; the
// reporter may run on any thread, without the GIL), and messages a call
// that succeeded left in the register.
void keep_report(const char *message, void *);
std::vector<std::string> take_reports();
void report_registered();

std::string trimmed(const std::string &s);

inline Dbptr database_ptr(long database) { return Dbptr{database, dbALL, dbALL, dbALL}; }

// The relation `table` of `database`, checked to be one.
Dbptr relation_ptr(long database, long table);

// The name of the relation: a table's name or a view's.
std::string relation_name(Dbptr relation);

// What the column and record reads need to know of one field.
struct FieldInfo {
    std::string name;
    long type = 0;
    long size = 0;
    std::string null_text;  // the null record's text of the field, trimmed
    Dbptr ptr{};
    // A grouped table's bundle, read as the number of records it holds
    // (an Integer field called count).
    bool bundle_count = false;
};

FieldInfo field_info(Dbptr relation, const std::string &name);
// The number of records in the bundle of record `record`, for a field
// read as a bundle's count; false with the library's messages left
// registered when the bundle can't be read.
bool bundle_records(const FieldInfo &f, long record, long *n);
std::vector<FieldInfo> field_infos(Dbptr relation, const std::vector<std::string> &names);

// The names by which the relation's fields are read: a field that several
// tables of a view hold, and that the join does not make one, as
// TABLE.FIELD for each; the others by their own name.  A grouped table's
// bundle is read as count, its number of records.
std::vector<std::string> field_names(Dbptr relation);

// A list of texts the library takes, freed with it.
struct TextList {
    explicit TextList(const std::vector<std::string> &items);
    ~TextList();
    TextList(const TextList &) = delete;
    TextList &operator=(const TextList &) = delete;
    Tbl *tbl = nullptr;
    std::vector<std::string> items;
};

void bind_database(py::module_ &m);
void bind_record_reads(py::module_ &m);
void bind_columns(py::module_ &m);
void bind_views(py::module_ &m);
void bind_writes(py::module_ &m);
void bind_seismo(py::module_ &m);

}  // namespace lgpy

#endif
