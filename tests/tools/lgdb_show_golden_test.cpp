// lgdb show's output byte for byte, in every format, over the demo and a
// copy damaged with control characters, a NUL, quotes, a backslash and
// bytes that are and are not UTF-8: the files under golden/show are what
// show printed before its listing was made to run in chunks, and any
// change to a byte of them is a change of behaviour.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo_copy.h"

namespace lgtest {
namespace {

// Bytes overwritten in the copy's arrival table: record, byte in the
// record, the byte.
struct Patch {
    long record;
    long at;
    unsigned char byte;
};

constexpr long kArrivalRecord = 224;

void damage(const std::string &table) {
    const Patch patches[] = {{3, 0, 0x1b},   {5, 2, 0x07},  {7, 1, '\t'},   {9, 3, 0x7f},
                             {11, 180, 0x01}, {13, 150, ','}, {15, 150, '"'}, {17, 4, '\\'},
                             {19, 150, 0xc3}, {19, 151, 0xab}, {21, 150, 0xe9}, {23, 2, 0}};
    std::string bytes = read_file(table);
    for (const Patch &p : patches) bytes.at(static_cast<size_t>(p.record * kArrivalRecord + p.at)) = static_cast<char>(p.byte);
    write_file(table, bytes);
}

// What the golden files hold for one listing: each format under a line
// of its name, a failure as "exit N".
std::string every_format(const std::string &db, const std::vector<std::string> &words) {
    std::string all;
    for (const char *format : {"columns", "lines", "csv", "tsv", "json"}) {
        std::vector<std::string> args{"show"};
        for (const std::string &w : words) args.push_back(w.rfind("DB.", 0) == 0 ? db + w.substr(2) : w);
        args.insert(args.end(), {"--format", format});
        const Outcome run = lgdb(args);
        all += std::string("== ") + format + "\n" + run.out + run.err;
        if (run.status != 0) all += "exit " + std::to_string(run.status) + "\n";
    }
    return all;
}

TEST(LgdbShowGolden, EveryFormatPrintsAsItDidByteForByte) {
    DemoCopy demo, damaged;
    damage(damaged.db() + ".arrival");
    const struct {
        const char *golden;
        bool on_damaged;
        std::vector<std::string> words;
    } cases[] = {
        {"arrival", false, {"DB.arrival"}},
        {"arrival_epoch_stored", false, {"DB.arrival", "--epoch", "--stored-nulls"}},
        {"arrival_null_text", false, {"DB.arrival", "sta", "time", "arid", "iphase", "amp", "--null", "NA", "--no-header"}},
        {"arrival_expressions",
         false,
         {"DB.arrival", "sta", "strtime(time)", "time + 1", "deltim * 2", "iphase == \"P\"", "arid % 3"}},
        {"joined", false, {"DB.origin", "orid", "arrival.time", "sta", "phase", "delta", "--join", "assoc", "--join", "arrival"}},
        {"grouped", false, {"DB.arrival", "--sort", "sta", "--group", "sta"}},
        {"site", false, {"DB.site"}},
        {"damaged", true, {"DB.arrival"}},
        {"damaged_stored", true, {"DB.arrival", "sta", "auth", "commid", "amp", "--stored-nulls", "--epoch"}},
    };
    for (const auto &c : cases) {
        const std::string expected = read_file(source_path(std::string("tests/tools/golden/show/") + c.golden + ".txt"));
        ASSERT_FALSE(expected.empty()) << c.golden;
        const std::string got = every_format(c.on_damaged ? damaged.db() : demo.db(), c.words);
        if (got == expected) continue;
        // The first line that differs, rather than two listings of 100 KB.
        size_t at = 0;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) at++;
        const size_t line = expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
        ADD_FAILURE() << c.golden << ": differs at byte " << at << "\nexpected: "
                      << expected.substr(line, expected.find('\n', at) - line)
                      << "\ngot:      " << got.substr(line, got.find('\n', at) - line);
    }
}

}  // namespace
}  // namespace lgtest
