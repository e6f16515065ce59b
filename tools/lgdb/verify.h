// lgdb verify: what the checks of a database share.  Each table's file is
// read raw, beside the library, so that damage the library refuses to read
// is found and named: its length, each record's separators, numbers that
// don't parse, control characters in text, and ids that point nowhere or
// run past the lastid table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lg/db.h"

namespace lgdb::verify {

// The findings of a run: each printed as one line while fewer than max
// have been, all of them counted.
class Report {
  public:
    explicit Report(long max) : max_(max) {}
    // A finding about record (-1: the table as a whole) and field ("" for
    // none) of table.
    void add(const std::string &table, long record, const std::string &field, const std::string &what);
    long count() const { return count_; }
    long shown() const { return count_ < max_ ? count_ : max_; }

  private:
    long max_;
    long count_ = 0;
};

// One field of a base table, where the layout puts it.
struct FieldLayout {
    std::string name;
    long type = 0;
    long size = 0;
    long disp = 0;
    std::string null_text;  // the attribute's null value, blanks trimmed; "" when it has none
    bool has_null = false;
};

struct TableLayout {
    std::string name;
    Dbptr db{};
    long size = 0;  // record size
    char fldsep = 0, recsep = 0;
    std::vector<FieldLayout> fields;
};

// The integer value of each id field of a table, by field name, record
// number and value, from the records whose value parsed and is an id
// (above 0: ids are handed out from 1, so 0 and the null -1 name none).
using IdValues = std::map<std::string, std::vector<std::pair<long, long>>>;

// Table db's layout as the schema gives it (a base table; false for views
// and transient tables).
bool layout_of(Dbptr db, TableLayout *layout);

// Checks the file of table (when it has one) record by record into report
// (when report is null, only reads), and collects the values of the fields
// named in id_names.  The number of whole records read; -1 when the table
// has no file.
long check_table(const TableLayout &table, const std::vector<std::string> &id_names, Report *report,
                 IdValues *ids);

// The values a text field may hold: no control character but tab.  The
// offset of the first one that is not, or -1.
long control_at(const char *text, size_t n);

}  // namespace lgdb::verify
