// The columns lgdb show prints, fields or expressions, and the cell each
// gives on one record: what show's writers print and what lgdb serve
// answers with, so that both type values alike.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "null_values.h"
#include "record_writer.h"

namespace lgdb {

// Whether values of the field type are numbers (times as epoch seconds).
bool numeric(long type);

// One column: a field, or an expression over the record.
struct Column {
    std::string name;
    Dbptr field = dbinvalid();
    long type = 0;
    size_t size = 0;
    // A field's text in the null record: the field is null where it holds
    // exactly that, as dbis_null tells it, compared here with the text
    // already read.
    std::string null_text;
    bool has_null = false;
    Expression *tree = nullptr;
    NullFields nulls;  // an expression's: the fields whose nulls make it null
    long offset = -1;  // a base table's field: where it starts in the record
};

struct Settings {
    bool epoch = false;
    NullOutput nulls;
};

// The cell of one column on record, read into buf (room for the widest
// field and its terminator), or false with the reason registered.
bool cell_of(const Column &column, Dbptr record, const Settings &settings, std::vector<char> &buf, Cell *cell);

// The cells of every column, record after record: in a base table each
// record is read once, whole, and its fields taken from that copy (what
// dbget gives each field); a view's fields, and a record that could not
// be read whole, are read field by field through cell_of.  One reader
// per thread.
class RowReader {
  public:
    RowReader(Dbptr db, const std::vector<Column> &columns, const Settings &settings, size_t widest);
    // The cells of record, or false with the reason registered and
    // *failed the column that could not be read.
    bool read(long record, std::vector<Cell> &cells, size_t *failed);

  private:
    Dbptr db_;
    const std::vector<Column> &columns_;
    const Settings &settings_;
    std::vector<char> buf_, record_;
    bool whole_ = false;  // every field column has its offset
};

// The columns named (all fields when none are), appended to *columns with
// *widest the widest field, or false with the reason registered.
bool make_columns(Dbptr db, const std::vector<std::string> &words, std::vector<Column> *columns, size_t *widest);

// Frees the columns' compiled expressions.
void free_columns(std::vector<Column> &columns);

}  // namespace lgdb
