// lgdb summary: records grouped by the values of expressions, and for each
// group the count of records and, for each expression summarised, how
// many values it has and their mean, standard deviation, extremes and
// percentiles, nulls left out; one row per group and expression.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "record_writer.h"
#include "show_view.h"
#include "summary_stats.h"
#include "summary_values.h"
#include "view_pipe.h"

namespace lgdb {

namespace {

// What one group gathers: its records, and each summarised expression's
// values that are not null.
struct Group {
    // Raised for every record of the group, null values or not: five records with two nulls in an
    // expression give count 5 and values 3.
    long count = 0;
    // Both vectors are indexed by the expression's position in items. An expression fills one of
    // the two, by its text(), and its slot in the other stays empty.
    std::vector<std::vector<double>> numbers;
    std::vector<std::vector<std::string>> texts;
};

// The settings read_options takes from the command line. percentiles and percentile_names run in
// parallel: the names head the columns that the numbers fill, so both must grow together.
struct Options {
    std::string format = "columns";
    std::vector<double> percentiles;
    std::vector<std::string> percentile_names;
    // Null when --precision was not given, which keeps that case apart from a precision of 0; both
    // go to each expression's compile.
    const char *precision_set = nullptr;
    int precision = 0;
};

// Fills o, or returns the status to exit with. It runs before the input is opened, so its early
// returns have no database to close.
int read_options(const Args &args, Options *o) {
    if (const int status = read_format(args, &o->format); status != kOk) return status;
    if (const char *list = args.value("--percentiles")) {
        for (const std::string &w : words_of({list})) {
            char *end = nullptr;
            const double p = std::strtod(w.c_str(), &end);
            // *end refuses trailing characters, as in 50x. The range is tested in the negative so
            // that nan, which strtod accepts and which fails every comparison, is refused too.
            if (w.empty() || *end || !(p >= 0 && p <= 100))
                return usage_error(*args.command, "--percentiles wants numbers from 0 to 100, such as 50,90, not '" +
                                                      w + "'");
            o->percentiles.push_back(p);
            char name[32];
            // %g drops needless zeros: 50 becomes p50 and 99.9 becomes p99.9.
            std::snprintf(name, sizeof name, "p%g", p);
            o->percentile_names.push_back(name);
        }
    }
    if ((o->precision_set = args.value("--precision"))) {
        long n = 0;
        if (!whole_number(o->precision_set, &n) || n > 17)
            return usage_error(*args.command, std::string("--precision wants a number of decimals from 0 to 17, not '") +
                                                  o->precision_set + "'");
        o->precision = static_cast<int>(n);
    }
    return kOk;
}

Cell number_cell(const std::string &text) {
    Cell c;
    c.text = text;
    c.number = true;
    return c;
}

Cell null_cell() {
    Cell c;
    c.null = true;
    return c;
}

// The cells of one expression's statistics in one group.
std::vector<Cell> statistics_cells(const SummaryItem &item, const Group &g, size_t i, const Options &o) {
    std::vector<Cell> cells;
    // No value becomes a null cell. spread is true for the standard deviation alone and is passed
    // on to the expression's formatting.
    auto optional_cell = [&](const std::optional<double> &v, bool spread) {
        return v ? number_cell(item.statistic_text(*v, spread)) : null_cell();
    };
    // The extremes print as values of the expression's type.
    auto extreme_cell = [&](const std::optional<double> &v) {
        if (!v) return null_cell();
        Value value;
        value.number = *v;
        Cell c = number_cell(item.value_text(value));
        c.boolean = item.type() == dbBOOLEAN;
        // Replaces the true that number_cell set, since an expression that is not text need not be
        // numeric either.
        c.number = item.numeric();
        return c;
    };
    if (item.text()) {
        // Texts have a count and extremes in byte order, nothing else.
        const std::vector<std::string> &t = g.texts[i];
        cells.push_back(number_cell(std::to_string(t.size())));
        // Null mean and standard deviation hold their places: the cells must line up with the
        // header's values, mean, sd, min, max and percentiles.
        cells.push_back(null_cell());
        cells.push_back(null_cell());
        if (t.empty()) {
            cells.push_back(null_cell());
            cells.push_back(null_cell());
        } else {
            Cell lo, hi;
            // Compared as strings, so 10 comes before 9 and Z before a.
            lo.text = *std::min_element(t.begin(), t.end());
            hi.text = *std::max_element(t.begin(), t.end());
            cells.push_back(lo);
            cells.push_back(hi);
        }
        for (size_t p = 0; p < o.percentiles.size(); p++) cells.push_back(null_cell());
        return cells;
    }
    // A copy, so the group's own values stay as they were gathered.
    std::vector<double> values = g.numbers[i];
    const Statistics s = statistics_of(values, o.percentiles);
    cells.push_back(number_cell(std::to_string(s.values)));
    cells.push_back(optional_cell(s.mean, false));
    cells.push_back(optional_cell(s.sd, true));
    cells.push_back(extreme_cell(s.min));
    cells.push_back(extreme_cell(s.max));
    for (const auto &p : s.percentiles) cells.push_back(optional_cell(p, false));
    return cells;
}

}  // namespace

// Options are checked first, then the view is built and the expressions compiled on it, then one
// pass over the records gathers the values. Statistics are worked out and printed only after that
// pass, so a failure on any record ends with no rows written.
int cmd_summary(const Args &args) {
    Options o;
    if (const int status = read_options(args, &o); status != kOk) return status;
    // Nulls are left out of the statistics, never computed with: there
    // is no --stored-nulls.
    const char *null_text = args.value("--null");
    const bool epoch = args.has("--epoch");
    std::vector<SummaryItem> by, items;
    for (const std::string &w : args.values("--by")) by.emplace_back(w);
    for (size_t i = 1; i < args.positional.size(); i++) items.emplace_back(args.positional[i]);

    Dbptr db;
    if (open_input(args.positional[0].c_str(), &db) != 0) return kBadData;
    ViewOptions view;
    view.joins = args.values("--join");
    view.where = args.value("--where");
    // build is given db's address, so the expressions are compiled after it, on the view it leaves
    // there. After the first failure, ok keeps the remaining compiles from running.
    bool ok = view.build(&db) == 0;
    for (auto *list : {&by, &items})
        for (SummaryItem &item : *list) ok = ok && item.compile(db, o.precision_set, o.precision, epoch);
    if (!ok) {
        dbclose(db);
        return kBadData;
    }

    // An ordered map: groups are printed in the order of their keys, whatever the order of the
    // records.
    std::map<std::vector<Value>, Group> groups;
    auto group_of = [&](const std::vector<Value> &key) -> Group & {
        Group &g = groups[key];
        // Sizes the slots of a group just made; for one met before, the size is already right and
        // its values are kept.
        g.numbers.resize(items.size());
        g.texts.resize(items.size());
        return g;
    };
    // The whole table is one group, even of no records.
    if (by.empty()) group_of({});
    long count = 0;
    dbquery(db, dbRECORD_COUNT, &count);
    // One key vector serves all records: each evaluation overwrites its slot, and the map copies
    // the key when it makes a group.
    std::vector<Value> key(by.size());
    Value value;
    Dbptr record = db;
    for (record.record = 0; record.record < count && ok; record.record++) {
        for (size_t i = 0; i < by.size() && ok; i++) {
            ok = by[i].evaluate(record, &key[i]);
            if (!ok) elog_log(0, "%s could not be evaluated on record %ld\n", by[i].name().c_str(), record.record);
        }
        if (!ok) break;
        Group &g = group_of(key);
        g.count++;
        for (size_t i = 0; i < items.size() && ok; i++) {
            ok = items[i].evaluate(record, &value);
            if (!ok) elog_log(0, "%s could not be evaluated on record %ld\n", items[i].name().c_str(), record.record);
            else if (value.null) continue;
            else if (items[i].text()) g.texts[i].push_back(value.text);
            else g.numbers[i].push_back(value.number);
        }
    }
    if (!ok) {
        dbclose(db);
        return kBadData;
    }

    std::vector<std::string> names;
    std::vector<bool> right;
    for (const SummaryItem &b : by) {
        names.push_back(b.name());
        right.push_back(b.numeric());
    }
    if (!items.empty()) {
        names.push_back("name");
        right.push_back(false);
    }
    // count must stay first: with no expressions to summarise, the loop stops right after it,
    // leaving the --by columns and count.
    for (const char *n : {"count", "values", "mean", "sd", "min", "max"}) {
        if (items.empty() && std::string(n) != "count") break;
        names.push_back(n);
        right.push_back(true);
    }
    for (const std::string &p : o.percentile_names) {
        if (items.empty()) break;
        names.push_back(p);
        right.push_back(true);
    }
    std::unique_ptr<RecordWriter> writer = make_writer(o.format, names, right, null_text);
    if (!args.has("--no-header")) writer->header(names);
    // With --by and no records there are no groups, so nothing follows the header.
    for (const auto &[k, g] : groups) {
        std::vector<Cell> lead;
        for (size_t i = 0; i < by.size(); i++) {
            if (k[i].null) {
                lead.push_back(null_cell());
                continue;
            }
            Cell c;
            c.text = by[i].value_text(k[i]);
            // A time counts as a number only under --epoch, even though its column is numeric.
            c.number = by[i].numeric() && !(by[i].type() == dbTIME && !epoch);
            c.boolean = by[i].type() == dbBOOLEAN;
            lead.push_back(c);
        }
        if (items.empty()) {
            lead.push_back(number_cell(std::to_string(g.count)));
            writer->record(lead);
            continue;
        }
        // One row per expression, each starting from a copy of the group's key cells: three groups
        // and two expressions give six rows.
        for (size_t i = 0; i < items.size(); i++) {
            std::vector<Cell> cells = lead;
            Cell name;
            name.text = items[i].name();
            cells.push_back(name);
            cells.push_back(number_cell(std::to_string(g.count)));
            for (Cell &c : statistics_cells(items[i], g, i, o)) cells.push_back(c);
            writer->record(cells);
        }
    }
    writer->finish();
    dbclose(db);
    return kOk;
}

}  // namespace lgdb
