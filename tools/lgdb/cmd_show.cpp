// lgdb show: the records of a table, every value read through the library,
// as aligned columns, csv, tsv or json; columns are fields or expressions,
// optionally only the records an expression holds true for, printed as
// they are read.  Times are readable unless asked for as epoch seconds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "null_values.h"
#include "pager.h"
#include "record_writer.h"
#include "show_view.h"
#include "view_pipe.h"

namespace lgdb {

namespace {

bool numeric(long type) { return type == dbINTEGER || type == dbREAL || type == dbTIME || type == dbYEARDAY; }

std::string trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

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
};

struct Settings {
    bool epoch = false;
    NullOutput nulls;
};

// The cell of one column on record r, or false with the reason registered.
bool cell_of(const Column &column, Dbptr record, const Settings &settings, std::vector<char> &buf, Cell *cell) {
    *cell = Cell();
    if (column.tree) {
        if (!settings.nulls.stored && column.nulls.any_null(record)) {
            cell->null = true;
            return true;
        }
        if (!expression_text(record, column.tree, settings.epoch, &cell->text)) return false;
        cell->number = numeric(column.type) && !(column.type == dbTIME && !settings.epoch);
        cell->boolean = column.type == dbBOOLEAN;
        return true;
    }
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
    const bool null = column.has_null && std::memcmp(buf.data(), column.null_text.data(), column.size) == 0;
    if (null && !settings.nulls.stored) {
        cell->null = true;
        return true;
    }
    // The whole width: a damaged field may hold a NUL before its end.
    cell->text = trimmed(std::string(buf.data(), column.size));
    cell->number = numeric(column.type);
    // A stored null time is shown as stored, not as a date in 1653.
    if (column.type == dbTIME && !settings.epoch && !null) {
        char *end = nullptr;
        const double t = std::strtod(cell->text.c_str(), &end);
        if (end && *end == 0 && end != cell->text.c_str()) {
            char *readable = strtime(t);
            if (readable) cell->text = readable;
            std::free(readable);
            cell->number = false;
        }
    }
    return true;
}

// The columns named (all fields when none are), or false with the reason
// registered.
bool make_columns(Dbptr db, const std::vector<std::string> &words, std::vector<Column> *columns, size_t *widest) {
    std::vector<std::string> names = words.empty() ? field_names(db) : words;
    *widest = 0;
    for (const std::string &name : names) {
        Column c;
        c.name = name;
        Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
        if (f.field >= 0) {
            long size = 0;
            dbquery(f, dbFIELD_TYPE, &c.type);
            dbquery(f, dbFIELD_SIZE, &size);
            c.size = static_cast<size_t>(size);
            *widest = std::max(*widest, c.size);
            c.field = f;
            c.name = meant_field(db, name, f);
            if (c.type != dbDBPTR) {
                std::vector<char> buf(static_cast<size_t>(size) + 1);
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

void free_columns(std::vector<Column> &columns) {
    for (Column &c : columns)
        if (c.tree) dbex_free(c.tree);
}

}  // namespace

int read_format(const Args &args, std::string *format) {
    if (const char *f = args.value("--format")) *format = f;
    const std::string &f = *format;
    if (f != "columns" && f != "csv" && f != "tsv" && f != "json")
        return usage_error(*args.command, "no format " + f + ": give columns, csv, tsv or json");
    return kOk;
}

int read_listing(const Args &args, Listing *listing) {
    const char *limit = args.value("--limit");
    if (limit && !whole_number(limit, &listing->limit))
        return usage_error(*args.command,
                           std::string("--limit wants a whole number of records, not '") + limit + "'");
    return read_format(args, &listing->format);
}

int cmd_show(const Args &args) {
    Listing listing;
    if (const int status = read_listing(args, &listing); status != kOk) return status;
    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    return show_table(args, listing, db,
                      std::vector<std::string>(args.positional.begin() + 1, args.positional.end()));
}

int show_table(const Args &args, const Listing &listing, Dbptr db, const std::vector<std::string> &named) {
    Settings settings;
    settings.epoch = args.has("--epoch");
    if (const int status = read_null_output(args, &settings.nulls); status != kOk) {
        dbclose(db);
        return status;
    }

    // The view (joins, the --where subset, sort, groups) is made first and
    // everything is looked up in it before the first line, so that a bad
    // name shows nothing but the reason.
    const ViewOptions view(args);
    if (view.build(&db) != 0) {
        dbclose(db);
        return kBadData;
    }
    std::vector<Column> columns;
    size_t widest = 0;
    std::vector<std::string> words = named;
    // A grouped table shows its group fields and the size of each group.
    if (!view.group.empty() && words.empty()) {
        words = view.group;
        words.push_back("count()");
    }
    if (!make_columns(db, words, &columns, &widest)) {
        free_columns(columns);
        dbclose(db);
        return kBadData;
    }
    if (!view.group.empty() && !columns.empty() && columns.back().name == "count()") columns.back().name = "count";
    std::vector<std::string> names;
    std::vector<bool> right;
    for (const Column &c : columns) {
        names.push_back(c.name);
        right.push_back(numeric(c.type));
    }
    std::unique_ptr<RecordWriter> writer = make_writer(listing.format, names, right, settings.nulls.text);
    // The header comes with the first record, so that a listing that
    // fails on its first record prints nothing but the reason.
    bool header_due = !args.has("--no-header");

    std::vector<char> buf(widest + 1);
    std::vector<Cell> cells(columns.size());
    long count = 0, printed = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    Pager pager;
    if (!args.has("--no-pager"))
        pager.start((listing.limit < 0 || listing.limit > count ? count : listing.limit) + (header_due ? 1 : 0));
    int status = kOk;
    Dbptr record = db;
    for (record.record = 0; record.record < count && (listing.limit < 0 || printed < listing.limit); record.record++) {
        if (pager.active() && std::ferror(stdout)) break;  // the reader quit the pager
        bool ok = true;
        for (size_t c = 0; c < columns.size() && ok; c++) {
            ok = cell_of(columns[c], record, settings, buf, &cells[c]);
            if (!ok)
                elog_log(0, "%s could not be read on record %ld\n", columns[c].name.c_str(),
                         static_cast<long>(record.record));
        }
        if (!ok) {
            status = kBadData;
            break;
        }
        if (header_due) writer->header(names);
        header_due = false;
        writer->record(cells);
        printed++;
    }
    if (header_due && status == kOk) writer->header(names);
    writer->finish();
    pager.finish();
    free_columns(columns);
    dbclose(db);
    return status;
}

}  // namespace lgdb
