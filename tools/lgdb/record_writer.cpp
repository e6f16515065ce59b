// The four output formats of lgdb show (see record_writer.h).
#include "record_writer.h"

#include <algorithm>
#include <cstring>

#include "lgdb.h"

namespace lgdb {

namespace {

// Turns cells into columns, lines, csv, tsv or json and writes them to standard output.
// make_writer picks the RecordWriter; it is then given a header, the records and finish. Most
// records go through print_record, which has the const format build the text in line_ and writes
// it in one call, so format can also make text for a caller to write itself. The columns writer
// differs: it holds its first lines back to measure them and may turn to one field per line, so
// without finish the held lines would never be printed.
void write_out(const std::string &text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// One field's line of lines: "name = value", the name already escaped and
// flushed right by pad blanks.
void append_field(std::string &out, const std::string &name, size_t pad, const char *text, size_t n, bool escape) {
    out.append(pad, ' ');
    out += name;
    out += " = ";
    if (escape)
        append_escaped(out, text, n);
    else
        out.append(text, n);
    out += '\n';
}

std::vector<std::string> escaped_all(const std::vector<std::string> &texts) {
    std::vector<std::string> out;
    for (const std::string &t : texts) out.push_back(escaped(t));
    return out;
}

// The blanks that flush each name right to the longest.
std::vector<size_t> name_pads(const std::vector<std::string> &names) {
    // For the names sta and time the widest is 4, so the pads are 1 and 0. An empty list gives no
    // pads.
    size_t widest = 0;
    for (const std::string &n : names) widest = std::max(widest, display_width(n));
    std::vector<size_t> pads;
    for (const std::string &n : names) pads.push_back(widest - display_width(n));
    return pads;
}

// One field per line, "name = value" with the names flushed right to the
// longest, and a blank line between records.  names escaped, and the
// cells' texts as they are printed.
class FieldLines {
  public:
    explicit FieldLines(const std::vector<std::string> &names) : names_(escaped_all(names)), pads_(name_pads(names_)) {}
    // A record of texts already escaped.
    void append(const std::vector<std::string> &texts, bool first, std::string &out) const {
        if (!first) out += '\n';
        // Stops at the shorter list: texts beyond the last name are dropped rather than read past
        // names_ and pads_.
        for (size_t i = 0; i < texts.size() && i < names_.size(); i++)
            append_field(out, names_[i], pads_[i], texts[i].data(), texts[i].size(), false);
    }
    // A record of cells, escaped here, a null one printed as null_text.
    void append(const std::vector<Cell> &cells, const std::string &null_text, bool first, std::string &out) const {
        if (!first) out += '\n';
        for (size_t i = 0; i < cells.size() && i < names_.size(); i++) {
            const std::string &t = cells[i].null ? null_text : cells[i].text;
            append_field(out, names_[i], pads_[i], t.data(), t.size(), true);
        }
    }

  private:
    // Must stay declared before pads_, whose initialiser reads these escaped names.
    std::vector<std::string> names_;
    std::vector<size_t> pads_;
};

class LinesWriter : public RecordWriter {
  public:
    LinesWriter(const std::vector<std::string> &names, const char *null_text)
        : fields_(names), null_(null_text ? null_text : "-") {}
    void header(const std::vector<std::string> &) override {}
    void record(const std::vector<Cell> &cells) override {
        print_record(cells);
        // Cleared only after printing, because format reads first_ to leave out the blank line
        // before the first record.
        first_ = false;
    }
    // Before the first record is out, format leaves out the blank line in front, so several
    // records formatted ahead would run together.
    bool settled() const override { return !first_; }
    void format(const std::vector<Cell> &cells, std::string &out) const override {
        fields_.append(cells, null_, first_, out);
    }

  private:
    FieldLines fields_;
    std::string null_;
    bool first_ = true;
};

// Aligned columns fitted to the first records: up to kWindow are held
// back to measure them, the rest are printed in those widths (a wider
// cell pushes the rest of its line right).  With a fit width, columns
// wider than that measured on the held records turn the listing into
// lines (one note on standard error): a terminal would fold every row.
class ColumnsWriter : public RecordWriter {
  public:
    ColumnsWriter(const std::vector<std::string> &names, const std::vector<bool> &right, const char *null_text,
                  size_t fit_width)
        : fields_(names), null_(null_text ? null_text : "-"), fit_width_(fit_width) {
        layout_.right = right;
    }
    void header(const std::vector<std::string> &names) override {
        // Only a header that is the first line held is marked. In lines mode finish leaves it out,
        // since the names then stand beside each value.
        if (held_.empty() && !streaming_) header_held_ = true;
        if (!lines_) hold(escaped_all(names));
    }
    void record(const std::vector<Cell> &cells) override {
        // Once the widths are fixed, cells go straight through format. Until then they are kept as
        // escaped texts, the form in which they will be measured and printed.
        if (streaming_) {
            print_record(cells);
            first_record_ = false;
            return;
        }
        std::vector<std::string> texts;
        for (const Cell &c : cells) texts.push_back(escaped(c.null ? null_ : c.text));
        hold(texts);
    }
    // first_record_ matters only in lines mode, where the first record has no blank line before
    // it. It can still be set here when no record was held before finish.
    bool settled() const override { return streaming_ && !(lines_ && first_record_); }
    void format(const std::vector<Cell> &cells, std::string &out) const override {
        if (lines_) {
            fields_.append(cells, null_, first_record_, out);
            return;
        }
        // out may already hold other records' lines, so end_line is told where this one starts.
        const size_t start = out.size();
        for (size_t i = 0; i < cells.size(); i++) {
            const std::string &t = cells[i].null ? null_ : cells[i].text;
            layout_.append_cell(i, t.data(), t.size(), true, out);
        }
        Columns::end_line(out, start);
    }
    // Runs when hold has filled the window and again when the caller ends the listing. The second
    // run finds held_ empty and streaming_ set, so the layout is chosen, and before_output called,
    // just once.
    void finish() override {
        // Fitted before wide() is asked, as that adds up the widths measured here.
        for (const auto &l : held_) layout_.fit(l);
        if (!streaming_ && fit_width_ > 0 && wide()) {
            lines_ = true;
            std::fprintf(stderr,
                         "lgdb: rows are wider than the terminal's %zu columns: shown one field per line; "
                         "--format columns shows them as columns\n",
                         fit_width_);
        }
        // Comes after the choice of layout, which it is told, and before any held line is printed.
        if (!streaming_ && before_output) before_output(lines_);
        for (size_t i = 0; i < held_.size(); i++) {
            if (!lines_)
                layout_.print(held_[i]);
            else if (!(i == 0 && header_held_))
                print_line(held_[i]);
        }
        held_.clear();
        streaming_ = true;
    }

  private:
    static constexpr size_t kWindow = 1000;
    // Widths 6, 17 and 8 add up to 31, and two blanks between neighbours make 35: too wide for a
    // terminal of 34 columns, not for one of 35. With no widths the blanks are skipped, since
    // size() - 1 would wrap round to a huge number.
    bool wide() const {
        size_t total = 0;
        for (size_t w : layout_.width) total += w;
        if (!layout_.width.empty()) total += 2 * (layout_.width.size() - 1);
        return total > fit_width_;
    }
    void print_line(const std::vector<std::string> &texts) {
        std::string out;
        fields_.append(texts, first_record_, out);
        write_out(out);
        first_record_ = false;
    }
    void hold(const std::vector<std::string> &line) {
        // Once streaming, a header is printed at once in the widths already fixed and no longer
        // changes them.
        if (streaming_) {
            if (lines_)
                print_line(line);
            else
                layout_.print(line);
            return;
        }
        held_.push_back(line);
        if (held_.size() > kWindow) finish();
    }
    FieldLines fields_;
    std::string null_;
    size_t fit_width_;
    Columns layout_;
    std::vector<std::vector<std::string>> held_;
    bool streaming_ = false, header_held_ = false, lines_ = false, first_record_ = true;
};

using Quote = void (*)(std::string &, const char *, size_t);

// Serves both csv and tsv, which differ only in the separator and in the function that keeps a
// value from being mistaken for two.
class SeparatedWriter : public RecordWriter {
  public:
    SeparatedWriter(char separator, Quote quote, const char *null_text)
        : sep_(separator), quote_(quote), null_(null_text ? null_text : "") {}
    void header(const std::vector<std::string> &names) override {
        std::string out;
        for (size_t i = 0; i < names.size(); i++) {
            if (i) out += sep_;
            quote_(out, names[i].data(), names[i].size());
        }
        out += '\n';
        write_out(out);
    }
    void record(const std::vector<Cell> &cells) override { print_record(cells); }
    void format(const std::vector<Cell> &cells, std::string &out) const override {
        for (size_t i = 0; i < cells.size(); i++) {
            if (i) out += sep_;
            // The null text passes through quote_ like a value, so in csv one that holds a comma
            // comes out quoted.
            const std::string &t = cells[i].null ? null_ : cells[i].text;
            quote_(out, t.data(), t.size());
        }
        out += '\n';
    }

  private:
    char sep_;
    Quote quote_;
    std::string null_;
};

// Tells whether a text can stand in JSON as a bare number. -0.5 and 1e5 can; 007, .5, 1., +3, nan
// and an empty text can't, and append_json_object then writes them as strings.
bool json_number(const std::string &s) {
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    size_t i = 0;
    if (i < s.size() && s[i] == '-') i++;
    // The cast is needed because a byte above 0x7F can be negative as a char, which isdigit
    // doesn't accept.
    if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i]))) return false;
    // A leading zero must be the only digit before the point: 0.5 passes, 05 doesn't.
    if (s[i] == '0' && i + 1 < s.size() && isdigit(static_cast<unsigned char>(s[i + 1]))) return false;
    while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
    if (i < s.size() && s[i] == '.') {
        i++;
        if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i]))) return false;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i]))) return false;
        while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
    }
    // Anything left over, as in 12abc, makes the text no number.
    return i == s.size();
}

// One object per line, so that a reader can take records one at a time.
class JsonWriter : public RecordWriter {
  public:
    // The keys are quoted and escaped once here, so each record only copies them.
    explicit JsonWriter(const std::vector<std::string> &names) : keys_(json_keys(names)) {}
    void header(const std::vector<std::string> &) override {}
    void record(const std::vector<Cell> &cells) override { print_record(cells); }
    void format(const std::vector<Cell> &cells, std::string &out) const override {
        append_json_object(out, keys_, cells);
        out += '\n';
    }

  private:
    std::vector<std::string> keys_;
};

// The length of the UTF-8 sequence at s[i], or 0 when none starts there.
size_t utf8_length(const char *s, size_t size, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A sequence cut short by the end of the text counts as none, which keeps the loop below
    // inside size.
    if (n == 0 || i + n > size) return 0;
    for (size_t k = 1; k < n; k++)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

void append_csv_field(std::string &out, const char *raw, size_t n) {
    // out may already hold earlier fields and their separators. The search for a comma or quote
    // starts here, so that they don't cause this field to be quoted.
    const size_t start = out.size();
    append_escaped(out, raw, n);
    if (out.find_first_of(",\"", start) == std::string::npos) return;
    // The field is lifted out and put back between quotes with its own quotes doubled: a,"b"
    // becomes "a,""b""".
    const std::string text = out.substr(start);
    out.resize(start);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_tsv_field(std::string &out, const char *text, size_t n) {
    // Backslashes doubled, then control characters escaped: no control
    // character is a backslash, so each byte goes its own way.
    size_t i = 0;
    // For a\b the first pass finds the backslash at 1, copies a, writes two backslashes and sets i
    // to 2; the second finds none and copies b. A text that ends in a backslash leaves through the
    // loop's condition.
    while (i < n) {
        const void *at = std::memchr(text + i, '\\', n - i);
        const size_t run = at ? static_cast<size_t>(static_cast<const char *>(at) - text) : n;
        append_escaped(out, text + i, run - i);
        if (run == n) return;
        out += "\\\\";
        i = run + 1;
    }
}

void append_json_string(std::string &out, const char *text, size_t size) {
    out += '"';
    for (size_t i = 0; i < size; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t n = utf8_length(text, size, i)) {
            out.append(text + i, n);
            // The loop's own increment steps over the last byte of the sequence, so only n - 1 is
            // added.
            i += n - 1;
        } else {
            // A byte that is not UTF-8, read as Latin-1.
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    out += '"';
}

std::string csv_field(const std::string &raw) {
    std::string out;
    append_csv_field(out, raw.data(), raw.size());
    return out;
}

std::string tsv_field(const std::string &text) {
    std::string out;
    append_tsv_field(out, text.data(), text.size());
    return out;
}

std::string json_string(const std::string &text) {
    std::string out;
    append_json_string(out, text.data(), text.size());
    return out;
}

// Each key carries its colon: sta becomes "sta":, ready to go before the value.
std::vector<std::string> json_keys(const std::vector<std::string> &names) {
    std::vector<std::string> keys;
    for (const std::string &n : names) keys.push_back(json_string(n) + ":");
    return keys;
}

// keys must have at least as many entries as cells, as it is indexed by cell without a check.
void append_json_object(std::string &out, const std::vector<std::string> &keys, const std::vector<Cell> &cells) {
    out += '{';
    for (size_t i = 0; i < cells.size(); i++) {
        const Cell &c = cells[i];
        if (i) out += ',';
        out += keys[i];
        // Null is tested first, so a null cell gives null whatever its text or type. A number goes
        // out bare only if json_number accepts its text; a boolean's text is written as it stands.
        if (c.null)
            out += "null";
        else if ((c.number && json_number(c.text)) || c.boolean)
            out += c.text;
        else
            append_json_string(out, c.text.data(), c.text.size());
    }
    out += '}';
}

std::string json_object(const std::vector<std::string> &keys, const std::vector<Cell> &cells) {
    std::string out;
    append_json_object(out, keys, cells);
    return out;
}

void RecordWriter::print_record(const std::vector<Cell> &cells) {
    // format appends, so the last record must be cleared first; the string is a member so that its
    // room is used again.
    line_.clear();
    format(cells, line_);
    write_out(line_);
}

// An unknown format gives nullptr, which the caller must test. right and fit_width matter only to
// columns, where a fit_width of 0 turns off the change to lines. A null null_text selects the
// writer's default, - for columns and lines and nothing for csv and tsv; json ignores it.
std::unique_ptr<RecordWriter> make_writer(const std::string &format, const std::vector<std::string> &names,
                                          const std::vector<bool> &right, const char *null_text, size_t fit_width) {
    if (format == "columns") return std::make_unique<ColumnsWriter>(names, right, null_text, fit_width);
    if (format == "lines") return std::make_unique<LinesWriter>(names, null_text);
    if (format == "csv") return std::make_unique<SeparatedWriter>(',', append_csv_field, null_text);
    if (format == "tsv") return std::make_unique<SeparatedWriter>('\t', append_tsv_field, null_text);
    if (format == "json") return std::make_unique<JsonWriter>(names);
    return nullptr;
}

}  // namespace lgdb
