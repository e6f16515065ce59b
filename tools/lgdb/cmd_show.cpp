// lgdb show: the records of a table, every value read through the library,
// as aligned columns, csv, tsv or json; columns are fields or expressions,
// optionally only the records an expression holds true for, printed as
// they are read (a long listing formatted in chunks on worker threads,
// written in order).  Times are readable unless asked for as epoch seconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "null_values.h"
#include "ordered_chunks.h"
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

namespace {

// Records a listing formats as one piece of work and writes in one block.
constexpr long kChunkRecords = 4096;

// The first cell of a chunk's records that could not be read.
struct Failure {
    std::string column;
    long record = 0;
};

// The cells of every column on record, or false with the reason
// registered: said at once without a failure to fill, else kept in it.
bool read_cells(RowReader &reader, const std::vector<Column> &columns, long record, std::vector<Cell> &cells,
                Failure *failure = nullptr) {
    size_t failed = 0;
    if (reader.read(record, cells, &failed)) return true;
    if (failure) {
        failure->column = columns[failed].name;
        failure->record = record;
    } else {
        elog_log(0, "%s could not be read on record %ld\n", columns[failed].name.c_str(), record);
    }
    return false;
}

// Whether the columns may be read on several threads at once: not when an
// expression assigns (it writes the record it is evaluated on).
bool safe_on_threads(const std::vector<Column> &columns) {
    for (const Column &c : columns)
        if (c.tree && assigns(c.tree)) return false;
    return true;
}

}  // namespace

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

    RowReader reader(db, columns, settings, widest);
    std::vector<Cell> cells(columns.size());
    long count = 0;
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
    const long end = listing.limit < 0 || listing.limit > count ? count : listing.limit;
    Dbptr record = db;
    // Record by record while the writer is still settling (the widths of
    // columns, the first record of lines).
    for (record.record = 0; record.record < end && !writer->settled(); record.record++) {
        if (pager.active() && std::ferror(stdout)) break;  // the reader quit the pager
        if (!read_cells(reader, columns, static_cast<long>(record.record), cells)) {
            status = kBadData;
            break;
        }
        if (header_due) writer->header(names);
        header_due = false;
        writer->record(cells);
    }
    // The rest in chunks formatted on worker threads and written in order.
    if (status == kOk && record.record < end && !(pager.active() && std::ferror(stdout))) {
        const long first = record.record;
        const long chunks = (end - first + kChunkRecords - 1) / kChunkRecords;
        std::vector<Failure> failures(static_cast<size_t>(chunks));
        const RecordWriter &format = *writer;
        const auto make = [&](long chunk, std::string &text) {
            RowReader chunk_reader(db, columns, settings, widest);
            std::vector<Cell> row(columns.size());
            const long last = std::min(end, first + (chunk + 1) * kChunkRecords);
            for (long r = first + chunk * kChunkRecords; r < last; r++) {
                if (!read_cells(chunk_reader, columns, r, row, &failures[static_cast<size_t>(chunk)])) return false;
                format.format(row, text);
            }
            return true;
        };
        const auto take = [&](long chunk, std::string &text, bool made) {
            if (pager.active() && std::ferror(stdout)) return false;
            if (header_due && !text.empty()) writer->header(names);
            if (!text.empty()) header_due = false;
            std::fwrite(text.data(), 1, text.size(), stdout);
            if (!made) {
                const Failure &f = failures[static_cast<size_t>(chunk)];
                elog_log(0, "%s could not be read on record %ld\n", f.column.c_str(), f.record);
                status = kBadData;
            }
            return true;
        };
        ordered_chunks(chunks, safe_on_threads(columns) ? listing_threads() : 1, make, take);
    }
    if (header_due && status == kOk) writer->header(names);
    writer->finish();
    pager.finish();
    free_columns(columns);
    dbclose(db);
    return status;
}

}  // namespace lgdb
