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
#include "record_cells.h"
#include "record_writer.h"
#include "show_view.h"
#include "view_pipe.h"

namespace lgdb {

int read_format(const Args &args, std::string *format) {
    if (const char *f = args.value("--format")) *format = f;
    const std::string &f = *format;
    if (f != "columns" && f != "lines" && f != "csv" && f != "tsv" && f != "json")
        return usage_error(*args.command, "no format " + f + ": give columns, lines, csv, tsv or json");
    return kOk;
}

int read_listing(const Args &args, Listing *listing) {
    const char *limit = args.value("--limit");
    if (limit && !whole_number(limit, &listing->limit))
        return usage_error(*args.command,
                           std::string("--limit wants a whole number of records, not '") + limit + "'");
    listing->format_given = args.value("--format") != nullptr;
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
    // Rows wider than the terminal would fold into a tangle: unless columns
    // were asked for, they are shown one field per line instead.
    const size_t fit_width = listing.format_given ? 0 : static_cast<size_t>(terminal_columns());
    std::unique_ptr<RecordWriter> writer =
        make_writer(listing.format, names, right, settings.nulls.text, fit_width);
    // The header comes with the first record, so that a listing that
    // fails on its first record prints nothing but the reason.
    bool header_due = !args.has("--no-header");

    std::vector<char> buf(widest + 1);
    std::vector<Cell> cells(columns.size());
    long count = 0, printed = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    Pager pager;
    if (!args.has("--no-pager")) {
        const long records = listing.limit < 0 || listing.limit > count ? count : listing.limit;
        // lines takes a line a field and one between records.
        const long as_lines = records > 0 ? records * static_cast<long>(columns.size() + 1) - 1 : 0;
        const long as_rows = records + (header_due ? 1 : 0);
        if (listing.format == "columns")
            // Columns may turn into lines once their widths are measured.
            writer->before_output = [&pager, as_lines, as_rows](bool lines) {
                pager.start(lines ? as_lines : as_rows);
            };
        else
            pager.start(listing.format == "lines" ? as_lines : as_rows);
    }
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
