// lgdb show over a table long enough to be formatted in chunks on worker
// threads: every record once, in record order, in each format, as the
// values written make it; the same on one thread; --limit ending inside a
// chunk.  Its suite runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "lg/host.h"

namespace lgtest {
namespace {

constexpr long kRecords = 20000;

// Record i's values: a text now and then with a control character (as a
// damaged file may hold it) or a comma and quotes, a time a second and a
// quarter apart, amp null every seventh record.
std::string who_of(long i) {
    if (i % 3001 == 7) return "x\x1by";
    if (i % 2003 == 5) return "a,\"b\"";
    return "w" + std::to_string(i % 97);
}
double time_of(long i) { return 1704067200.5 + static_cast<double>(i) * 1.25; }
bool amp_null(long i) { return i % 7 == 3; }
double amp_of(long i) { return static_cast<double>(i % 1000) * 0.5; }

class Readings {
  public:
    Readings() {
        write_file(dir_.file("readings"),
                   "Schema readings ;\n"
                   "Attribute id Integer (8) Format (\"%8ld\") Null (\"-1\") ;\n"
                   "Attribute who String (12) Format (\"%-12s\") Null (\"-\") ;\n"
                   "Attribute t Time (17) Format (\"%17.5f\") Null (\"-9999999999.99900\") ;\n"
                   "Attribute amp Real (10) Format (\"%10.3f\") Null (\"-1.000\") ;\n"
                   "Relation reading Fields ( id who t amp ) ;\n");
        write_file(dir_.file("db"), "readings\n");
        // Written as the schema's formats lay records out, in one write: the
        // library would take a lock and an append for each record.
        std::string bytes;
        for (long i = 0; i < kRecords; i++) {
            char record[80];
            std::snprintf(record, sizeof record, "%8ld %-12s %17.5f %10.3f\n", i + 1, who_of(i).c_str(), time_of(i),
                          amp_null(i) ? -1.0 : amp_of(i));
            bytes += record;
        }
        write_file(dir_.file("db.reading"), bytes);
    }
    std::string table() const { return db_ + ".reading"; }

  private:
    ScopedEnv schema_dir_{"SCHEMA_DIR", std::nullopt};
    ScopedEnv threads_{"DBNOTHREADS", std::nullopt};
    TempDir dir_;
    std::string db_ = dir_.file("db");
};

const std::vector<std::string> kColumns = {"id", "who", "t", "amp", "id * 2", "amp > 100"};

// Record i's cells as printed: texts, and which are null.
struct Row {
    std::vector<std::string> text;
    std::vector<bool> null;
};
Row row_of(long i) {
    char *t = strtime(time_of(i));
    char amp[32];
    std::snprintf(amp, sizeof amp, "%.3f", amp_of(i));
    Row row;
    row.text = {std::to_string(i + 1), who_of(i), t, amp, std::to_string(2 * (i + 1)),
                amp_of(i) > 100 ? "true" : "false"};
    row.null = {false, false, false, amp_null(i), false, amp_null(i)};
    std::free(t);
    return row;
}

std::string shown(const std::string &s) {
    std::string out;
    for (char c : s) out += c == '\x1b' ? std::string("\\x1b") : std::string(1, c);
    return out;
}

std::string csv_of(long records) {
    std::string out = "id,who,t,amp,id * 2,amp > 100\n";
    for (long i = 0; i < records; i++) {
        const Row r = row_of(i);
        for (size_t c = 0; c < r.text.size(); c++) {
            std::string t = r.null[c] ? "" : shown(r.text[c]);
            if (t.find_first_of(",\"") != std::string::npos) t = "\"a,\"\"b\"\"\"";
            out += (c ? "," : "") + t;
        }
        out += '\n';
    }
    return out;
}

std::string tsv_of(long records) {
    std::string out = "id\twho\tt\tamp\tid * 2\tamp > 100\n";
    for (long i = 0; i < records; i++) {
        const Row r = row_of(i);
        for (size_t c = 0; c < r.text.size(); c++) out += (c ? "\t" : "") + (r.null[c] ? "" : shown(r.text[c]));
        out += '\n';
    }
    return out;
}

std::string json_of(long records) {
    std::string out;
    for (long i = 0; i < records; i++) {
        const Row r = row_of(i);
        std::string who = r.text[1] == "x\x1by" ? "x\\u001by" : r.text[1] == "a,\"b\"" ? "a,\\\"b\\\"" : r.text[1];
        out += "{\"id\":" + r.text[0] + ",\"who\":\"" + who + "\",\"t\":\"" + r.text[2] + "\",\"amp\":" +
               (r.null[3] ? "null" : r.text[3]) + ",\"id * 2\":" + r.text[4] + ",\"amp > 100\":" +
               (r.null[5] ? "null" : r.text[5]) + "}\n";
    }
    return out;
}

// Columns: widths fitted to the header and the first thousand records,
// numbers and times flushed right, a wider cell pushing its line right,
// nulls as "-", no trailing blanks.
std::string columns_of(long records) {
    const std::vector<bool> right = {true, false, true, true, true, false};
    std::vector<std::vector<std::string>> lines = {kColumns};
    for (long i = 0; i < records; i++) {
        const Row r = row_of(i);
        std::vector<std::string> cells;
        for (size_t c = 0; c < r.text.size(); c++) cells.push_back(r.null[c] ? "-" : shown(r.text[c]));
        lines.push_back(cells);
    }
    std::vector<size_t> width(kColumns.size(), 0);
    for (size_t l = 0; l < lines.size() && l <= 1000; l++)
        for (size_t c = 0; c < width.size(); c++) width[c] = std::max(width[c], lines[l][c].size());
    std::string out;
    for (const auto &cells : lines) {
        std::string line;
        for (size_t c = 0; c < cells.size(); c++) {
            const std::string pad(width[c] > cells[c].size() ? width[c] - cells[c].size() : 0, ' ');
            line += (c ? "  " : "") + (right[c] ? pad + cells[c] : cells[c] + pad);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

std::string lines_of_records(long records) {
    std::string out;
    for (long i = 0; i < records; i++) {
        const Row r = row_of(i);
        if (i) out += "\n";
        for (size_t c = 0; c < kColumns.size(); c++)
            out += std::string(9 - kColumns[c].size(), ' ') + kColumns[c] + " = " +
                   (r.null[c] ? "-" : shown(r.text[c])) + "\n";
    }
    return out;
}

void expect_listing(const Outcome &run, const std::string &expected, const std::string &what) {
    EXPECT_EQ(run.status, 0) << what << "\n" << run.err;
    EXPECT_EQ(run.err, "") << what;
    if (run.out == expected) return;
    const auto got = lines_of(run.out), want = lines_of(expected);
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) at++;
    ADD_FAILURE() << what << ": " << got.size() << " lines, " << want.size() << " expected; line " << at
                  << " differs\nexpected: " << (at < want.size() ? want[at] : "(none)")
                  << "\ngot:      " << (at < got.size() ? got[at] : "(none)");
}

TEST(LgdbShowThreads, EveryRecordOnceInOrderInEachFormat) {
    Readings readings;
    const struct {
        const char *format;
        std::string (*expected)(long);
    } cases[] = {
        {"columns", columns_of}, {"lines", lines_of_records}, {"csv", csv_of}, {"tsv", tsv_of}, {"json", json_of},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{"show", readings.table()};
        args.insert(args.end(), kColumns.begin(), kColumns.end());
        args.insert(args.end(), {"--format", c.format});
        expect_listing(lgdb(args), c.expected(kRecords), c.format);
    }
}

TEST(LgdbShowThreads, OneThreadAndLimitsInsideAChunkPrintTheSame) {
    Readings readings;
    const struct {
        const char *format;
        long limit;  // -1: none
        bool one_thread;
        std::string (*expected)(long);
    } cases[] = {
        {"csv", -1, true, csv_of},
        {"columns", -1, true, columns_of},
        {"csv", 5000, false, csv_of},
        // The thousand records columns measure, then one more, then a chunk and one.
        {"columns", 1000, false, columns_of},
        {"columns", 1001, false, columns_of},
        {"columns", 1000 + 4096 + 1, false, columns_of},
        {"json", 1, false, json_of},
        {"lines", 2, false, lines_of_records},
        {"tsv", 0, false, tsv_of},
    };
    for (const auto &c : cases) {
        std::optional<std::string> one;
        if (c.one_thread) one = "1";
        ScopedEnv threads("DBNOTHREADS", one);
        std::vector<std::string> args{"show", readings.table()};
        args.insert(args.end(), kColumns.begin(), kColumns.end());
        args.insert(args.end(), {"--format", c.format});
        if (c.limit >= 0) args.insert(args.end(), {"--limit", std::to_string(c.limit)});
        const long records = c.limit >= 0 ? c.limit : kRecords;
        expect_listing(lgdb(args), c.expected(records),
                       std::string(c.format) + " --limit " + std::to_string(c.limit) +
                           (c.one_thread ? " one thread" : ""));
    }
}

// A record whose cell can't be read, inside a chunk on a worker: every
// record before it printed, none after, and the reason once.
TEST(LgdbShowThreads, ACellThatCannotBeReadEndsTheListingThere) {
    Readings readings;
    for (const long bad : {15000L, 4095L, 1000L, 999L}) {
        const std::string divisor = "1/(id-" + std::to_string(bad + 1) + ")";
        std::string expected = "id," + divisor + "\n";
        for (long i = 0; i < bad; i++) expected += std::to_string(i + 1) + (i + 1 == bad ? ",-1\n" : ",0\n");
        const Outcome run = lgdb({"show", readings.table(), "id", divisor, "--format", "csv"});
        EXPECT_EQ(run.status, 1) << bad;
        EXPECT_EQ(run.out, expected) << bad;
        EXPECT_EQ(run.err, "lgdb: expression has no value: integer division by zero\nlgdb: " + divisor +
                               " could not be read on record " + std::to_string(bad) + "\n")
            << bad;
    }
}

}  // namespace
}  // namespace lgtest
