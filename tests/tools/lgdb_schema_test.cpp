// lgdb schema: one table's fields and keys, the whole schema's tables and
// attributes, and an unknown table.
#include <gtest/gtest.h>

#include "demo_copy.h"
#include "lg/db.h"

namespace lgtest {
namespace {

using Words = std::vector<std::string>;

// The words of the first line whose first word is `first`.
Words line_for(const Outcome &run, const std::string &first) {
    // The first match wins: a word that opens an earlier line hides any later line that starts
    // with it, so look up only words whose first appearance is the line wanted.
    for (const std::string &line : lines_of(run.out)) {
        Words w = words_of(line);
        // Blank lines have no words, hence the test before w[0].
        if (!w.empty() && w[0] == first) return w;
    }
    // With no match the result is empty, which differs from any expected row and so fails the
    // comparison without stopping the test.
    return {};
}

TEST(LgdbSchema, ShowsATablesFieldsAndKeys) {
    DemoCopy demo;
    const Outcome run = lgdb({"schema", demo.db(), "origin"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "table origin of schema css3.0: hypocentres");
    EXPECT_NE(run.out.find("\n    One record for each computed location of an event: place,\n"), std::string::npos);
    // The newline in front ties the text to the start of a line.
    EXPECT_NE(run.out.find("\n25 fields, records of 238 bytes:\n"), std::string::npos);
    // Lines are compared word by word, so the column widths are free to change, and a description
    // takes one entry per word. Each row must start with a word of its own, as that word is used
    // to find the line.
    const std::vector<Words> expected = {
        {"field", "type", "width", "format", "null", "units", "description"},
        {"lat", "Real", "9", "%9.4f", "-999.0", "Degrees", "latitude"},
        {"time", "Time", "17", "%17.5f", "-9999999999.99900", "Seconds", "epoch", "time"},
        {"orid", "Integer", "8", "%8ld", "-1", "origin", "id"},
        {"jdate", "YearDay", "8", "%8ld", "-1", "year", "and", "day", "of", "year", "of", "time"},
        {"etype", "String", "7", "%-7s", "-", "event", "type"},
        {"primary", "key", "lat", "lon", "depth", "time"},
        {"alternate", "key", "orid"},
        {"foreign", "keys", "evid", "grn", "srn", "mbid", "msid", "mlid", "commid"},
        {"defines", "orid"},
    };
    for (const Words &w : expected) EXPECT_EQ(line_for(run, w[0]), w);
}

TEST(LgdbSchema, ShowsTheSchemasTablesAndAttributes) {
    DemoCopy demo;
    const Outcome run = lgdb({"schema", demo.db()});
    ASSERT_EQ(run.status, 0) << run.err;
    // If nothing was printed, at(0) throws and the test fails, where [0] would read past the end.
    EXPECT_EQ(lines_of(run.out).at(0), "schema css3.0: Seismological relational schema, CSS version 3.0");

    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
    // The totals are asked of the library instead of being written here, so a table or attribute
    // added to the schema doesn't break the test.
    long tables = 0;
    dbquery(db, dbTABLE_COUNT, &tables);
    Tbl *attributes = nullptr;
    dbquery(db, dbSCHEMA_FIELDS, &attributes);
    EXPECT_NE(run.out.find('\n' + std::to_string(tables) + " tables:\n"), std::string::npos);
    // The list is counted before dbclose, while the database it describes is still open.
    EXPECT_NE(run.out.find('\n' + std::to_string(maxtbl(attributes)) + " attributes:\n"), std::string::npos);
    dbclose(db);

    EXPECT_EQ(line_for(run, "arrival"), (Words{"arrival", "26", "sta", "time", "signal", "measurements", "at", "a",
                                               "station"}));
    // Site's key holds a range of times, printed as the two field names joined by "::" and so a
    // single word.
    EXPECT_EQ(line_for(run, "site"), (Words{"site", "12", "sta", "ondate::offdate", "station", "locations"}));
    EXPECT_EQ(line_for(run, "amp"), (Words{"amp", "Real", "10", "%10.1f", "-1.0", "Nanometers", "signal",
                                           "amplitude"}));
    EXPECT_EQ(line_for(run, "sta"), (Words{"sta", "String", "6", "%-6s", "-", "station", "code"}));
}

TEST(LgdbSchema, AnUnknownTableFails) {
    DemoCopy demo;
    Outcome run = lgdb({"schema", demo.db(), "nosuch"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared: for a name close to no table there must be no
    // suggestion, while sitechn, one letter short of sitechan, gets one.
    EXPECT_EQ(run.err, "lgdb: no table nosuch in database " + demo.db() + " of schema css3.0\n");
    run = lgdb({"schema", demo.db(), "sitechn"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "lgdb: no table sitechn in database " + demo.db() + " of schema css3.0; did you mean sitechan?\n");
}

}  // namespace
}  // namespace lgtest
