// The cells of lgdb show's columns, fields or expressions, read from one
// record through the library: nulls told apart, times made readable.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "record_cells.h"

#include "readable_time.h"

namespace lgdb {

// Turns the fields and expressions of a record into the text cells that show prints. make_columns
// resolves the names once into Column entries; a RowReader then fills the cells record after
// record, taking fields from one copy of the whole record where it can and going through cell_of
// where it can't. Both ways end in field_cell for ordinary fields, so a value looks the same
// whichever was taken. free_columns gives back the compiled trees when no reader needs the columns
// any more.
bool numeric(long type) { return type == dbINTEGER || type == dbREAL || type == dbTIME || type == dbYEARDAY; }

namespace {

// The text of n bytes at s without the blanks at both ends, into out (its
// room kept from the record before).
void assign_trimmed(const char *s, size_t n, std::string &out) {
    // Two blanks, 12 and one blank give first 2 and end 4, so two bytes are kept; a field of
    // blanks alone gives first == end and an empty text.
    size_t first = 0, end = n;
    while (first < end && s[first] == ' ') first++;
    while (end > first && s[end - 1] == ' ') end--;
    out.assign(s + first, end - first);
}

// The cell of a field whose text (its whole width) is at bytes.
void field_cell(const Column &column, const char *bytes, const Settings &settings, Cell *cell) {
    cell->number = cell->boolean = cell->null = false;
    // Compared at full width, before the blanks are trimmed, because null_text was read at that
    // width too.
    const bool null = column.has_null && std::memcmp(bytes, column.null_text.data(), column.size) == 0;
    if (null && !settings.nulls.stored) {
        cell->null = true;
        cell->text.clear();
        return;
    }
    // The whole width: a damaged field may hold a NUL before its end.
    assign_trimmed(bytes, column.size, cell->text);
    cell->number = numeric(column.type);
    // A stored null time is shown as stored, not as a date in 1653.
    if (column.type == dbTIME && !settings.epoch && !null) {
        // Swapped with the cell's text below, so both strings keep their room from one record to
        // the next.
        thread_local std::string readable;
        readable.clear();
        if (append_readable_time_text(cell->text.data(), cell->text.size(), readable)) {
            cell->text.swap(readable);
            cell->number = false;
            return;
        }
        char *end = nullptr;
        const double t = std::strtod(cell->text.c_str(), &end);
        // An empty text, or one with letters behind the number, stays as stored with number still
        // set. A sound time can come this way too: 1704070326.8695 lies halfway between two
        // milliseconds, which append_readable_time_text refuses.
        if (end && *end == 0 && end != cell->text.c_str()) {
            cell->text.clear();
            append_readable_time(t, cell->text);
            cell->number = false;
        }
    }
}

}  // namespace

bool cell_of(const Column &column, Dbptr record, const Settings &settings, std::vector<char> &buf, Cell *cell) {
    cell->number = cell->boolean = cell->null = false;
    cell->text.clear();
    if (column.tree) {
        if (!settings.nulls.stored && column.nulls.any_null(record)) {
            cell->null = true;
            return true;
        }
        if (!expression_text(record, column.tree, settings.epoch, &cell->text)) return false;
        // With epoch off a time is shown as a date, which a writer must not take for a number.
        cell->number = numeric(column.type) && !(column.type == dbTIME && !settings.epoch);
        cell->boolean = column.type == dbBOOLEAN;
        return true;
    }
    // The column gives database, table and field, the caller only the record number, so record
    // must belong to the table the column was made for.
    Dbptr p = column.field;
    p.record = record.record;
    if (column.type == dbDBPTR) {
        Dbptr value;
        if (dbgetv(p, nullptr, column.name.c_str(), &value, nullptr) != 0) return false;
        cell->text = '{' + std::to_string(value.database) + " " + std::to_string(value.table) + " " +
                     std::to_string(value.field) + " " + std::to_string(value.record) + "}";
        return true;
    }
    if (dbget(p, buf.data()) != 0) return false;
    field_cell(column, buf.data(), settings, cell);
    return true;
}

// Keeps references to columns and settings: both must outlive the reader, and the columns must not
// change once whole_ has been worked out from them.
RowReader::RowReader(Dbptr db, const std::vector<Column> &columns, const Settings &settings, size_t widest)
    : db_(db), columns_(columns), settings_(settings), buf_(widest + 1) {
    long is_view = 0;
    dbquery(db, dbTABLE_IS_VIEW, &is_view);
    const long size = dbquery(db, dbRECORD_SIZE, nullptr);
    // One field column without a usable offset turns whole reading off for the entire reader. In a
    // record of 34 bytes a field of 17 at offset 17 fits; at offset 18 it would end at 35 and
    // doesn't.
    whole_ = !is_view && size > 0;
    for (const Column &c : columns)
        if (!c.tree && (c.offset < 0 || c.offset + static_cast<long>(c.size) > size)) whole_ = false;
    // The record and its terminator, with a byte to spare for its separator.
    if (whole_) record_.resize(static_cast<size_t>(size) + 2);
}

// cells must already have an entry for each column. They are overwritten in place, so after a
// failure those before *failed hold this record's values.
bool RowReader::read(long record, std::vector<Cell> &cells, size_t *failed) {
    Dbptr r = db_;
    r.record = record;
    Dbptr all = r;
    all.field = dbALL;
    // A failed whole read counts for this record alone; the next is tried whole again.
    const bool whole = whole_ && dbget(all, record_.data()) == 0;
    for (size_t c = 0; c < columns_.size(); c++) {
        const Column &column = columns_[c];
        if (whole && !column.tree && column.type != dbDBPTR) {
            field_cell(column, record_.data() + column.offset, settings_, &cells[c]);
            continue;
        }
        if (cell_of(column, r, settings_, buf_, &cells[c])) continue;
        *failed = c;
        return false;
    }
    return true;
}

// Columns are appended as they are resolved, so after a false return *columns may still hold
// compiled trees for free_columns.
bool make_columns(Dbptr db, const std::vector<std::string> &words, std::vector<Column> *columns, size_t *widest) {
    std::vector<std::string> names = words.empty() ? field_names(db) : words;
    *widest = 0;
    for (const std::string &name : names) {
        Column c;
        c.name = name;
        Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
        // A word is looked up as a field first; only one that names no field can be an expression.
        if (f.field >= 0) {
            long size = 0;
            dbquery(f, dbFIELD_TYPE, &c.type);
            dbquery(f, dbFIELD_SIZE, &size);
            c.size = static_cast<size_t>(size);
            *widest = std::max(*widest, c.size);
            c.field = f;
            c.name = meant_field(db, name, f);
            long is_view = 0, offset = -1;
            dbquery(db, dbTABLE_IS_VIEW, &is_view);
            if (!is_view && dbquery(f, dbFIELD_INDEX, &offset) == 0) c.offset = offset;
            if (c.type != dbDBPTR) {
                std::vector<char> buf(static_cast<size_t>(size) + 1);
                // The field's text in the null record is read once here, which spares a library
                // call for each cell later.
                Dbptr null = f;
                null.record = dbNULL;
                c.has_null = dbget(null, buf.data()) == 0;
                c.null_text.assign(buf.data(), c.size);
            }
        } else if (!dbis_expression(const_cast<char *>(name.c_str()))) {
            elog_log(0, "no field %s in %s%s\n", name.c_str(), table_words(db).c_str(),
                     did_you_mean(name, field_candidates(db)).c_str());
            return false;
        } else {
            c.type = compile_expression(db, name.c_str(), &c.tree, 0);
            if (c.type == dbINVALID) return false;
            c.name = meant_fields(db, name);
            c.nulls = NullFields::of_expression(db, c.tree);
        }
        columns->push_back(c);
    }
    return true;
}

// Copies of a Column share one tree, and the pointers are not reset here, so this runs once, on
// one copy of the list.
void free_columns(std::vector<Column> &columns) {
    for (Column &c : columns)
        if (c.tree) dbex_free(c.tree);
}

}  // namespace lgdb
