// How lgdb show prints records: aligned columns, csv, tsv or json, each
// written as the records come so that a reader of the pipe sees the first
// ones at once.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lgdb {

struct Cell {
    std::string text;     // as printed in columns, csv and tsv
    bool number = false;  // json writes it bare when it is a JSON number
    bool boolean = false;  // text is true or false
    bool null = false;    // no value: printed as the writer's null text, text unused
};

class RecordWriter {
  public:
    virtual ~RecordWriter() = default;
    virtual void header(const std::vector<std::string> &names) = 0;
    virtual void record(const std::vector<Cell> &cells) = 0;
    // Prints whatever is held back.
    virtual void finish() {}

    // Called by columns once, before its first line, with whether the
    // listing turned into lines: the pager is chosen when the length of
    // what is printed is known.
    std::function<void(bool as_lines)> before_output;
};

// "columns", "lines", "csv", "tsv" or "json"; nullptr for any other name.
// lines prints one field per line, "name = value" with the names flushed
// right, and a blank line between records.  A fit_width other than 0 makes
// columns print as lines, with one note on standard error, when the
// columns its first records take are wider than that.  right[i]
// flushes column i right in columns; names are json's keys.  A null cell
// prints as null_text, or when that is nullptr as the format has it: one
// dash in columns (one word, so that a reader splitting at blanks still
// counts the columns), an empty field in csv and tsv; json writes null
// whatever null_text is.
std::unique_ptr<RecordWriter> make_writer(const std::string &format, const std::vector<std::string> &names,
                                          const std::vector<bool> &right, const char *null_text = nullptr,
                                          size_t fit_width = 0);

// The texts of one cell in the forms of csv (control characters escaped
// as in columns, then quoted when it must be), tsv (backslashes doubled,
// control characters escaped) and json (a string, every control
// character escaped as JSON has it).  No format lets a control character
// reach the terminal raw.
std::string csv_field(const std::string &text);
std::string tsv_field(const std::string &text);
std::string json_string(const std::string &text);

// json's object of one record: keys from json_keys(names) (each name as
// a JSON string and a colon), a null cell as null, a number or a boolean
// bare, any other cell as a string.  What show --format json prints on
// each line.
std::vector<std::string> json_keys(const std::vector<std::string> &names);
std::string json_object(const std::vector<std::string> &keys, const std::vector<Cell> &cells);

}  // namespace lgdb
