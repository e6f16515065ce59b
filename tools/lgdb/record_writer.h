// How lgdb show prints records: aligned columns, csv, tsv or json, each
// written as the records come so that a reader of the pipe sees the first
// ones at once; a long listing formats them apart from the writing, on
// several threads (format), and writes the texts in large blocks.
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

    // Whether the writer has settled: from now on record(cells) prints
    // exactly what format(cells) appends, for any cells.  csv, tsv and
    // json are settled from the start, lines after its first record,
    // columns once its widths are measured.  A listing may then format
    // records on several threads and write the texts itself, in order.
    virtual bool settled() const { return true; }
    // The text record(cells) prints, appended to out.  It reads only what
    // a settled writer no longer changes: several threads may call it at
    // once, and beside header (which changes none of that once settled),
    // not beside record or finish.
    virtual void format(const std::vector<Cell> &cells, std::string &out) const = 0;

    // Called by columns once, before its first line, with whether the
    // listing turned into lines: the pager is chosen when the length of
    // what is printed is known.
    std::function<void(bool as_lines)> before_output;

  protected:
    // Prints record(cells) through format.
    void print_record(const std::vector<Cell> &cells);

  private:
    std::string line_;  // kept for its room: one allocation for the whole listing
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
// The same, appended to out, for n bytes of text.
void append_csv_field(std::string &out, const char *text, size_t n);
void append_tsv_field(std::string &out, const char *text, size_t n);
void append_json_string(std::string &out, const char *text, size_t n);

// json's object of one record: keys from json_keys(names) (each name as
// a JSON string and a colon), a null cell as null, a number or a boolean
// bare, any other cell as a string.  What show --format json prints on
// each line.
std::vector<std::string> json_keys(const std::vector<std::string> &names);
std::string json_object(const std::vector<std::string> &keys, const std::vector<Cell> &cells);
void append_json_object(std::string &out, const std::vector<std::string> &keys, const std::vector<Cell> &cells);

}  // namespace lgdb
