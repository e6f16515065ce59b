// lgdb serve: its API answered in the process (typed as show's json, bounds
// and refusals, views freed, other processes' appends seen) and the
// command itself over HTTP (hostile requests refused while it goes on
// answering, stopped cleanly by SIGINT and SIGTERM).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"

#ifdef LGDB_SERVE
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "serve_api.h"
#endif

namespace lgtest {
namespace {

#ifndef LGDB_SERVE

// Built when LGDB_SERVE is not defined, in place of the tests below: the serve command must then
// end with status 1 and say why on stderr, even though the database it is given exists.
TEST(LgdbServe, SaysItWasBuiltWithoutTheServer) {
    DemoCopy demo;
    const Outcome run = lgdb({"serve", demo.db()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("built without the server"), std::string::npos) << run.err;
}

#else

using nlohmann::json;
using lgdb::serve::Api;
using lgdb::serve::Params;

// Runs the API in this process, with no HTTP, over a demo copy of its own opened for reading. The
// commands the tests run with lgdb() open the same copy, so their output can be compared with the
// API's replies.
class ServeApi : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set with no database named and before the open. The where expressions that would run a
        // program or read a file are expected to fail with "switched off"; TearDown passes null
        // for the same setting so that it does not stay on for later tests in the process.
        dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, const_cast<char *>("on"));
        // A failure here ends SetUp before the Api is made, and gtest then skips the test body.
        // TearDown still runs, and resetting an empty api does no harm.
        ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0);
        api = std::make_unique<Api>(db);
    }
    void TearDown() override {
        // The Api was built on db, so it goes first and the database is closed after it.
        api.reset();
        dbclose(db);
        dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, nullptr);
    }
    // The status is checked with EXPECT, so a wrong one is reported with its path and body and the
    // test goes on. A reply of another type than JSON comes back as one JSON string; a JSON reply
    // that does not parse throws and fails the test.
    json get(const std::string &path, const Params &params, int status = 200) {
        const lgdb::serve::Reply r = api->get(path, params);
        EXPECT_EQ(r.status, status) << path << " " << r.body;
        return r.type == "application/json" ? json::parse(r.body) : json(r.body);
    }
    // The related records of a record, by the table they are in.
    std::map<std::string, json> related(const std::string &table, long record) {
        // Keyed by table name, so a test can ask for a table in any order; were a table listed
        // twice, the later entry would replace the earlier one.
        std::map<std::string, json> by_table;
        const json reply = get("/api/related", {{"table", table}, {"record", std::to_string(record)}});
        for (const json &r : reply["related"]) by_table[r["table"]] = r;
        return by_table;
    }
    DemoCopy demo;
    Dbptr db{};
    std::unique_ptr<Api> api;
};

TEST_F(ServeApi, TablesHaveTheirCountsAndFields) {
    const json t = get("/api/tables", {});
    std::map<std::string, long> counts;
    // Looking up a table the reply left out gives 0, so the checks below fail on a missing name
    // instead of throwing.
    for (const json &one : t["tables"]) counts[one["name"]] = one["count"];
    EXPECT_EQ(counts["origin"], 12);
    EXPECT_EQ(counts["arrival"], 120);
    EXPECT_EQ(counts["site"], 20);
    const auto origin = std::find_if(t["tables"].begin(), t["tables"].end(), [](const json &x) { return x["name"] == "origin"; });
    // Has to stop the test, because the next lines dereference the iterator.
    ASSERT_NE(origin, t["tables"].end());
    // The outer parentheses keep the commas inside the braces from being read as macro arguments.
    // A braced list of pairs whose first part is a string makes a JSON object; the plain list of
    // names below makes an array.
    EXPECT_EQ((*origin)["fields"][0], (json{{"name", "lat"}, {"type", "real"}}));
    EXPECT_EQ((*origin)["primary_key"], (json{"lat", "lon", "depth", "time"}));
}

// The values of a page are those lgdb show --format json prints, record by
// record, nulls as null.
TEST_F(ServeApi, RowsAreTypedAsShowTypesThem) {
    const Outcome shown = lgdb({"show", demo.db() + ".origin", "--format", "json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::vector<std::string> lines = lines_of(shown.out);
    const json page = get("/api/rows", {{"table", "origin"}, {"offset", "3"}, {"limit", "4"}});
    // The count is of the whole table and not of the page, so it stays 12 while four records come
    // back.
    EXPECT_EQ(page["count"], 12);
    ASSERT_EQ(page["records"].size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(page["records"][i]["record"], 3 + i);
        EXPECT_EQ(page["records"][i]["values"], json::parse(lines[3 + i]));
    }
    // Record 3 of the demo origins has a null ms, which must arrive as JSON null and not as the
    // number the table stores for it. Times come in their readable form, as strings.
    EXPECT_TRUE(page["records"][0]["values"]["ms"].is_null());
    EXPECT_TRUE(page["records"][0]["values"]["time"].is_string());
}

TEST_F(ServeApi, ViewsFromWhereSortAndJoinMatchTheCommands) {
    // The command's own count is the expected value, so the test holds no number that depends on
    // the mb values of the demo data.
    const Outcome counted = lgdb({"count", demo.db() + ".origin", "--where", "mb > 4"});
    const json kept = get("/api/rows", {{"table", "origin"}, {"where", "mb > 4"}});
    // The command prints the count and a newline, so the newline is added to the API's number
    // before the two are compared as text.
    EXPECT_EQ(std::to_string(kept["count"].get<long>()) + "\n", counted.out);
    for (const json &r : kept["records"]) EXPECT_GT(r["values"]["mb"].get<double>(), 4);

    // With reverse the largest mb comes first, so no value may be smaller than the one after it.
    // The size is asserted first because the loop indexes up to record 11.
    const json sorted = get("/api/rows", {{"table", "origin"}, {"sort", "mb"}, {"reverse", "1"}});
    ASSERT_EQ(sorted["records"].size(), 12u);
    for (size_t i = 1; i < 12; i++)
        EXPECT_GE(sorted["records"][i - 1]["values"]["mb"].get<double>(), sorted["records"][i]["values"]["mb"].get<double>());

    // Two tables are joined in turn, origin with assoc and the result with arrival. With limit 1 a
    // single row comes back, yet the count is that of the full join, 120 rows.
    const json joined = get("/api/rows", {{"table", "origin"}, {"join", "assoc arrival"}, {"limit", "1"}});
    EXPECT_EQ(joined["count"], 120);
    // A field only one table has keeps its name; shared ones are qualified.
    const json first = joined["records"][0];
    // iphase belongs to one of the three tables and stays bare; orid is in origin and in assoc, so
    // it appears twice, each time under its table's name. The join matched the two, hence their
    // equal values.
    EXPECT_TRUE(first["values"].contains("iphase"));
    EXPECT_TRUE(first["values"].contains("origin.orid"));
    EXPECT_TRUE(first["values"].contains("assoc.orid"));
    EXPECT_EQ(first["values"]["origin.orid"], first["values"]["assoc.orid"]);
    EXPECT_TRUE(first["tables"].contains("arrival"));
}

TEST_F(ServeApi, RelatedRecordsFollowKeysThroughTables) {
    const json origin = get("/api/rows", {{"table", "origin"}, {"limit", "1"}});
    // The key value is read from the reply, so the assoc records can be counted by a separate
    // command that filters on the same orid.
    const long orid = origin["records"][0]["values"]["orid"];
    const json related = get("/api/related", {{"table", "origin"}, {"record", "0"}});
    std::map<std::string, json> by_table;
    for (const json &r : related["related"]) by_table[r["table"]] = r;
    const Outcome assocs = lgdb({"count", demo.db() + ".assoc", "--where", "orid == " + std::to_string(orid)});
    ASSERT_TRUE(by_table.count("assoc"));
    // The command counts the assoc records holding this orid; the API must arrive at the same
    // number by following the key.
    EXPECT_EQ(std::to_string(by_table["assoc"]["count"].get<long>()) + "\n", assocs.out);
    // Braces round a single string make an array of one name, which is the form keys has in the
    // reply.
    EXPECT_EQ(by_table["assoc"]["keys"], json{"orid"});
    // The arrivals of the origin, through its associations.
    ASSERT_TRUE(by_table.count("arrival"));
    EXPECT_EQ(by_table["arrival"]["via"], "assoc");
    // Each association leads to one arrival, so going on through assoc neither loses nor adds
    // records.
    EXPECT_EQ(by_table["arrival"]["count"], by_table["assoc"]["count"]);
    std::set<long> arids;
    // Equal counts alone could hide wrong records, so the arid of each arrival listed is looked up
    // among those the associations hold.
    for (const json &a : by_table["assoc"]["records"]) arids.insert(a["values"]["arid"].get<long>());
    for (const json &a : by_table["arrival"]["records"]) EXPECT_TRUE(arids.count(a["values"]["arid"].get<long>()));
    EXPECT_TRUE(by_table.count("event"));
}

// The records of its table the page a request answers holds, in its order.
std::vector<long> order_of(const json &page) {
    // Gives record numbers of the page's base table, so that pages of different views can be
    // compared. Where a row has a tables object, as a joined row does, the number is taken from
    // there under the page's own table; otherwise it is the row's record.
    std::vector<long> records;
    for (const json &r : page["records"])
        records.push_back(r.contains("tables") ? r["tables"][page["table"].get<std::string>()] : r["record"]);
    return records;
}

// A key holding a range relates the records whose span holds the record's
// time, or overlaps its span, and whose other key fields (station,
// channel) are the record's; a key of plain fields the schema gives
// (chanid) still relates on its own.
TEST_F(ServeApi, RelatedRecordsOverARangeMatchStationChannelAndTime) {
    // The record's values with times as numbers, for the counts to compare with.
    auto epochs = [&](const std::string &table, long record) {
        // With --epoch the times are plain numbers, which can be pasted into a where expression.
        // The at() call throws if the table has no such record, rather than reading past the end.
        const Outcome shown = lgdb({"show", demo.db() + "." + table, "--format", "json", "--epoch"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        return json::parse(lines_of(shown.out).at(record));
    };
    const json arrival = epochs("arrival", 0), wfdisc = epochs("wfdisc", 0), site = epochs("site", 0);
    const json sitechan = epochs("sitechan", 0);
    // Writes a value as a literal of the expression language: strings in double quotes, numbers as
    // JSON prints them.
    auto text = [](const json &v) { return v.is_string() ? "\"" + v.get<std::string>() + "\"" : v.dump(); };
    // keys names the fields on the record's side and table_keys those on the other table's side,
    // so an arrival's time stands against a wfdisc's time::endtime. The wheres spell out the same
    // rule: both ends of a span count as inside, a null offdate leaves a site open, and an offdate
    // counts to the end of its day, hence the 86400 seconds. Some wheres leave a bound out, such
    // as offdate from site to wfdisc; those counts agree as long as no demo record falls outside
    // it.
    const struct {
        std::string table;
        long record;
        std::string other;
        json keys, table_keys;
        std::string where;  // the related records of other, as lgdb count finds them
    } cases[] = {
        {"arrival", 0, "wfdisc", {"sta", "chan", "time"}, {"sta", "chan", "time::endtime"},
         "sta == " + text(arrival["sta"]) + " && chan == " + text(arrival["chan"]) + " && time <= " +
             text(arrival["time"]) + " && endtime >= " + text(arrival["time"])},
        {"wfdisc", 0, "arrival", {"sta", "chan", "time::endtime"}, {"sta", "chan", "time"},
         "sta == " + text(wfdisc["sta"]) + " && chan == " + text(wfdisc["chan"]) + " && time >= " +
             text(wfdisc["time"]) + " && time <= " + text(wfdisc["endtime"])},
        {"arrival", 0, "site", {"sta", "time"}, {"sta", "ondate::offdate"},
         "sta == " + text(arrival["sta"]) + " && epoch(ondate) <= " + text(arrival["time"]) +
             " && (offdate == NULL || epoch(offdate) + 86400 > " + text(arrival["time"]) + ")"},
        {"site", 0, "wfdisc", {"sta", "ondate::offdate"}, {"sta", "time::endtime"},
         "sta == " + text(site["sta"]) + " && endtime >= epoch(" + text(site["ondate"]) + ")"},
        {"wfdisc", 0, "site", {"sta", "time::endtime"}, {"sta", "ondate::offdate"},
         "sta == " + text(wfdisc["sta"]) + " && epoch(ondate) <= " + text(wfdisc["endtime"])},
        {"sitechan", 0, "site", {"sta", "ondate::offdate"}, {"sta", "ondate::offdate"},
         "sta == " + text(sitechan["sta"])},
        {"arrival", 0, "sitechan", {"chanid"}, {"chanid"}, "chanid == " + text(arrival["chanid"])},
        {"wfdisc", 0, "sitechan", {"chanid"}, {"chanid"}, "chanid == " + text(wfdisc["chanid"])},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table + " #" + std::to_string(c.record) + " to " + c.other);
        std::map<std::string, json> by_table = related(c.table, c.record);
        // Stops the test if the table is missing, since looking it up would otherwise add an empty
        // entry and the checks below would fail for a misleading reason.
        ASSERT_TRUE(by_table.count(c.other));
        const json &r = by_table[c.other];
        // An entry without via is related directly and not through a table in between.
        EXPECT_FALSE(r.contains("via"));
        EXPECT_EQ(r["keys"], c.keys);
        EXPECT_EQ(r["table_keys"], c.table_keys);
        const Outcome counted = lgdb({"count", demo.db() + "." + c.other, "--where", c.where});
        // A where expression that fails to compile must show up as the command's error and not as
        // a difference in counts.
        ASSERT_EQ(counted.status, 0) << c.where << ": " << counted.err;
        EXPECT_EQ(std::to_string(r["count"].get<long>()) + "\n", counted.out) << c.where;
        // Without this a case would also pass when both sides find nothing, which would prove
        // little about the range.
        EXPECT_GT(r["count"].get<long>(), 0);
        // The records themselves are listed too, not merely counted; none is cut off at the sizes
        // these cases reach.
        EXPECT_EQ(r["records"].size(), r["count"].get<size_t>());
    }
}

// An origin shares only a time with waveforms and sites, and no station:
// they are not related to it directly, but through its arrivals, each
// waveform of an arrival's own station and channel.
TEST_F(ServeApi, AnOriginReachesWaveformsAndSitesThroughItsArrivals) {
    // The first, a middle and the last of the twelve origins, so the result does not hang on one
    // origin's arrivals.
    for (long record : {0L, 5L, 11L}) {
        SCOPED_TRACE("origin #" + std::to_string(record));
        std::map<std::string, json> by_table = related("origin", record);
        ASSERT_TRUE(by_table.count("arrival"));
        // The station and channel pairs the arrivals were read on. Pairs are kept, because a
        // station from one arrival and a channel from another would not be a match.
        std::set<std::pair<std::string, std::string>> channels;
        std::set<std::string> stations;
        for (const json &a : by_table["arrival"]["records"]) {
            const std::string sta = a["values"]["sta"], chan = a["values"]["chan"];
            channels.insert({sta, chan});
            stations.insert(sta);
        }
        // With no arrivals the checks on waveforms and sites below would compare against empty
        // sets.
        ASSERT_FALSE(channels.empty());
        ASSERT_TRUE(by_table.count("wfdisc"));
        EXPECT_EQ(by_table["wfdisc"]["via"], "arrival");
        EXPECT_GT(by_table["wfdisc"]["count"].get<long>(), 0);
        for (const json &w : by_table["wfdisc"]["records"])
            EXPECT_TRUE(channels.count({w["values"]["sta"].get<std::string>(), w["values"]["chan"].get<std::string>()}))
                << w.dump();
        // A waveform reached from several arrivals must be counted once. If an origin had two
        // arrivals on one station and channel, the set would hold one pair, and a waveform listed
        // twice could push the count over it.
        EXPECT_LE(by_table["wfdisc"]["count"].get<size_t>(), channels.size());
        ASSERT_TRUE(by_table.count("site"));
        EXPECT_EQ(by_table["site"]["via"], "arrival");
        // Several arrivals at a station lead to the same site record, so the count is that of
        // distinct stations and not of arrivals.
        EXPECT_EQ(by_table["site"]["count"].get<size_t>(), stations.size());
    }
}

// A small database of its own: segments keyed on a station, a channel
// and a span (as waveforms are), picks and notes that hold a time but no
// key over it, and quiet spans keyed on their span alone.
const char *kSpanSchema = R"(Schema servespans
	Description ( "keys over spans of time" )
	;
Attribute sta
	String (6)
	Format ( "%-6s" )
	Null ( "-" )
	;
Attribute chan
	String (8)
	Format ( "%-8s" )
	Null ( "-" )
	;
Attribute time
	Time (17)
	Format ( "%17.5f" )
	Null ( "-9999999999.99900" )
	;
Attribute endtime
	Time (17)
	Format ( "%17.5f" )
	Null ( "9999999999.99900" )
	;
Attribute segid
	Integer (8)
	Format ( "%8ld" )
	Null ( "-1" )
	;
Attribute pickid
	Integer (8)
	Format ( "%8ld" )
	Null ( "-1" )
	;
Attribute noteid
	Integer (8)
	Format ( "%8ld" )
	Null ( "-1" )
	;
Relation segment
	Fields ( sta chan time endtime segid )
	Primary ( sta chan time::endtime )
	Alternate ( segid )
	;
Relation pick
	Fields ( pickid sta chan time )
	Primary ( pickid )
	;
Relation note
	Fields ( noteid time )
	Primary ( noteid )
	;
Relation quiet
	Fields ( time endtime )
	Primary ( time::endtime )
	;
)";

// Writes a database by hand, a schema, a descriptor and four table files, so that the tests can
// name the exact records they expect. The files must be complete before the open in SetUp.
class ServeSpans : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.file("schemas"));
        // The schema file bears the name the descriptor below gives, and the library looks for it
        // in the directory SCHEMA_DIR holds.
        write_file(dir.file("schemas/servespans"), kSpanSchema);
        write_file(dir.file("spans"), "servespans\n");
        // Makes one table row with printf. The longest here, a segment, takes
        // 6+1+8+1+17+1+17+1+8+1 = 61 characters, far below the 256 of the buffer, which would cut
        // a longer one short.
        auto line = [](const char *format, auto... values) {
            char buf[256];
            std::snprintf(buf, sizeof buf, format, values...);
            return std::string(buf);
        };
        // The widths repeat the Format lines of the schema, with one blank between fields; a
        // change of a width there needs the same change here, since the fields are found by their
        // columns. The ids are passed as long to suit %ld.
        const char *segment = "%-6s %-8s %17.5f %17.5f %8ld\n";
        // Record numbers start at 0 while segid starts at 1, so the two cannot be mixed up
        // unnoticed. Records 0, 2 and 4 share a station and channel, and record 4 (1500 to 2600)
        // overlaps both record 0 (1000 to 2000) and record 2 (2500 to 3000).
        write_file(dir.file("spans.segment"), line(segment, "AAA", "BHZ", 1000.0, 2000.0, 1L) +
                                                  line(segment, "AAA", "BHN", 1000.0, 2000.0, 2L) +
                                                  line(segment, "AAA", "BHZ", 2500.0, 3000.0, 3L) +
                                                  line(segment, "BBB", "BHZ", 1000.0, 2000.0, 4L) +
                                                  line(segment, "AAA", "BHZ", 1500.0, 2600.0, 5L));
        const char *pick = "%8ld %-6s %-8s %17.5f\n";
        // Picks 0, 1 and 4 share the time 1800 and differ in what is null: nothing, the channel,
        // or station and channel. Pick 2 lies at 5000, after all the segments, and pick 3 at 2550,
        // inside segments 2 and 4.
        write_file(dir.file("spans.pick"), line(pick, 1L, "AAA", "BHZ", 1800.0) + line(pick, 2L, "AAA", "-", 1800.0) +
                                               line(pick, 3L, "BBB", "BHZ", 5000.0) +
                                               line(pick, 4L, "AAA", "BHZ", 2550.0) +
                                               line(pick, 5L, "-", "-", 1800.0));
        write_file(dir.file("spans.note"), line("%8ld %17.5f\n", 1L, 1800.0));
        // The one quiet span, 1700 to 1900, holds the time 1800 of the note and of picks 0, 1 and
        // 4, which makes it the link between tables that share no key.
        write_file(dir.file("spans.quiet"), line("%17.5f %17.5f\n", 1700.0, 1900.0));
        ASSERT_EQ(dbopen(const_cast<char *>(dir.file("spans").c_str()), const_cast<char *>("r"), &db), 0);
        api = std::make_unique<Api>(db);
    }
    void TearDown() override {
        api.reset();
        dbclose(db);
    }
    TempDir dir;
    // Set while the fixture is being built, before SetUp opens the database. It must be declared
    // after dir, whose path its initializer uses.
    ScopedEnv schema_dir{"SCHEMA_DIR", dir.file("schemas")};
    Dbptr db{};
    std::unique_ptr<Api> api;
};

// A range key relates where the other table supplies all of it, its
// other fields by name (a null one left out) and a time or span for the
// range; a time alone (a pick's and a note's) relates nothing directly,
// only through a table whose key is a span.
TEST_F(ServeSpans, RelatedRecordsAreThoseWhoseSpanHoldsTheTime) {
    // Worked through for pick 0, AAA BHZ at 1800: segments 0 and 4 hold that time on its channel,
    // giving {0, 4}. Pick 1 has no channel, so chan drops out of the keys and segment 1 (BHN)
    // joins them. Pick 4 has no station either, so it goes through the quiet span and gets the
    // segments overlapping 1700 to 1900, on any station: {0, 1, 3, 4}.
    const struct {
        std::string table;
        long record;
        std::string other;
        std::string via;  // "-": other not related at all
        // An empty set with an empty via still asks for an entry: pick 2 is related to segment by
        // its key but matches nothing, so the table is listed with count 0. That differs from "-",
        // where the table must not be listed.
        std::set<long> records;
        json keys;
    } cases[] = {
        {"pick", 0, "segment", "", {0, 4}, {"sta", "chan", "time"}},
        {"pick", 1, "segment", "", {0, 1, 4}, {"sta", "time"}},
        {"pick", 2, "segment", "", {}, {"sta", "chan", "time"}},
        {"pick", 3, "segment", "", {2, 4}, {"sta", "chan", "time"}},
        // No station nor channel: only the quiet span it falls in leads on.
        {"pick", 4, "segment", "quiet", {0, 1, 3, 4}, {"time::endtime"}},
        {"pick", 4, "quiet", "", {0}, {"time"}},
        {"pick", 0, "quiet", "", {0}, {"time"}},
        {"pick", 0, "note", "quiet", {0}, {"time::endtime"}},
        {"pick", 2, "note", "-", {}, {}},
        {"note", 0, "quiet", "", {0}, {"time"}},
        {"note", 0, "pick", "quiet", {0, 1, 4}, {"time::endtime"}},
        {"segment", 0, "pick", "", {0}, {"sta", "chan", "time::endtime"}},
        {"segment", 1, "pick", "", {}, {"sta", "chan", "time::endtime"}},
        {"segment", 0, "quiet", "", {0}, {"time::endtime"}},
        {"segment", 2, "quiet", "", {}, {"time::endtime"}},
        {"segment", 2, "pick", "", {3}, {"sta", "chan", "time::endtime"}},
        {"segment", 2, "note", "-", {}, {}},
        {"quiet", 0, "segment", "", {0, 1, 3, 4}, {"time::endtime"}},
        {"quiet", 0, "pick", "", {0, 1, 4}, {"time::endtime"}},
        {"quiet", 0, "note", "", {0}, {"time::endtime"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table + " #" + std::to_string(c.record) + " to " + c.other);
        const lgdb::serve::Reply reply =
            api->get("/api/related", {{"table", c.table}, {"record", std::to_string(c.record)}});
        ASSERT_EQ(reply.status, 200) << reply.body;
        const json related = json::parse(reply.body)["related"];
        const auto found = std::find_if(related.begin(), related.end(), [&](const json &r) { return r["table"] == c.other; });
        if (c.via == "-") {
            // The streamed dump runs only when the check fails, and then found points at an entry,
            // so the end iterator is not dereferenced.
            EXPECT_EQ(found, related.end()) << found->dump();
            continue;
        }
        ASSERT_NE(found, related.end()) << related.dump();
        // A direct relation has no via at all; the default turns that into the empty string of the
        // table of cases.
        EXPECT_EQ(found->value("via", ""), c.via);
        EXPECT_EQ((*found)["keys"], c.keys);
        // A set, because the order of the records is not what is tested here.
        std::set<long> records;
        for (const json &r : (*found)["records"]) records.insert(r["record"].get<long>());
        EXPECT_EQ(records, c.records);
        // Catches a record listed twice, which the set would swallow: records 0, 0 and 4 would
        // still compare equal to {0, 4}, but the count would be 3 and not 2.
        EXPECT_EQ((*found)["count"], c.records.size());
    }
}

// Sort keys holding blanks or commas: each of several sort= is one key as
// it stands, and a single one that is more than names is one expression;
// a single list of names keeps its meaning (split at blanks and commas).
TEST_F(ServeApi, SortKeysMayHoldBlanksAndCommas) {
    // The unsorted table gives the values the expected orders are computed from. They are computed
    // here in C++, independently of the server's sorting.
    const json origins = get("/api/rows", {{"table", "origin"}});
    ASSERT_EQ(origins["records"].size(), 12u);
    std::vector<json> values;
    for (const json &r : origins["records"]) values.push_back(r["values"]);
    // The order a comparison of the values gives, ties in record order.
    auto expected = [&](const std::vector<json> &rows, auto before) {
        // Sorts the record numbers 0 to n-1 by the values they stand for, and not the values
        // themselves. The sort is stable, so records that compare equal keep their table order, as
        // the server's must.
        std::vector<long> records(rows.size());
        std::iota(records.begin(), records.end(), 0);
        std::stable_sort(records.begin(), records.end(), [&](long a, long b) { return before(rows[a], rows[b]); });
        return records;
    };
    // Turns the whole order round, ties included: if records 0 and 2 are tied in the order 4, 0,
    // 2, the reversed one is 2, 0, 4. So reverse=1 must also put tied records in falling record
    // order.
    auto reversed = [](std::vector<long> v) {
        std::reverse(v.begin(), v.end());
        return v;
    };
    // Farther from (0, 0) where cos(lat) cos(lon) is smaller.
    auto nearness = [](const json &v) {
        // On a sphere the cosine of the angle from (0, 0) to a point is cos(lat) cos(lon). The
        // cosine falls as the angle grows from 0 to 180 degrees, so sorting by falling nearness is
        // sorting by rising distance, with no need for the angle itself.
        const double rad = M_PI / 180;
        return std::cos(v["lat"].get<double>() * rad) * std::cos(v["lon"].get<double>() * rad);
    };
    const std::vector<long> by_distance =
        expected(values, [&](const json &a, const json &b) { return nearness(a) > nearness(b); });
    const std::vector<long> by_depth_distance = expected(values, [&](const json &a, const json &b) {
        // Depth decides and distance is compared for equal depths only, as the order of the two
        // sort keys asks. The local db is a depth and hides the fixture's database within this
        // lambda.
        const double da = a["depth"], db = b["depth"];
        return da != db ? da < db : nearness(a) > nearness(b);
    });
    // Also the expected order for the key "mb * 2", since doubling does not change which value is
    // larger.
    const std::vector<long> by_mb = expected(values, [](const json &a, const json &b) {
        return a["mb"].get<double>() < b["mb"].get<double>();
    });
    std::vector<long> unsorted(12);
    std::iota(unsorted.begin(), unsorted.end(), 0);
    // Guards the data: if the distance order were the table's own or the mb order, a server that
    // ignored the key or used another would pass.
    ASSERT_NE(by_distance, unsorted);
    ASSERT_NE(by_distance, by_mb);

    // The limit is raised to its maximum so that the page holds all 120 arrivals; a shorter page
    // would make the expected order wrong.
    const json arrivals = get("/api/rows", {{"table", "arrival"}, {"limit", "1000"}});
    std::vector<json> picks;
    for (const json &r : arrivals["records"]) picks.push_back(r["values"]);
    // Readable times sort as the times do.
    const std::vector<long> by_sta_time = expected(picks, [](const json &a, const json &b) {
        return a["sta"] != b["sta"] ? a["sta"] < b["sta"] : a["time"] < b["time"];
    });

    // Params keeps repeated names in the order given, which is what makes the first sort the main
    // key and the next one its tie breaker. The cases also place reverse before the sorts, and
    // blanks and commas round plain names, neither of which may change the result.
    const struct {
        Params params;
        std::vector<long> order;
    } cases[] = {
        {{{"table", "origin"}, {"sort", "distance(lat, lon, 0, 0)"}}, by_distance},
        {{{"table", "origin"}, {"sort", "distance(lat,lon,0,0)"}}, by_distance},
        {{{"table", "origin"}, {"sort", "distance(lat, lon, 0, 0)"}, {"reverse", "1"}}, reversed(by_distance)},
        {{{"table", "origin"}, {"sort", "mb * 2"}}, by_mb},
        {{{"table", "origin"}, {"sort", "mb * 2"}, {"reverse", "1"}}, reversed(by_mb)},
        {{{"table", "origin"}, {"sort", "depth"}, {"sort", "distance(lat, lon, 0, 0)"}}, by_depth_distance},
        {{{"table", "origin"}, {"reverse", "1"}, {"sort", "depth"}, {"sort", "distance(lat, lon, 0, 0)"}},
         reversed(by_depth_distance)},
        {{{"table", "arrival"}, {"sort", "sta"}, {"sort", "time"}, {"limit", "1000"}}, by_sta_time},
        {{{"table", "arrival"}, {"sort", "sta time"}, {"limit", "1000"}}, by_sta_time},
        {{{"table", "arrival"}, {"sort", " sta,time "}, {"limit", "1000"}}, by_sta_time},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const auto &[name, value] : c.params) trace += name + "=" + value + " ";
        SCOPED_TRACE(trace);
        EXPECT_EQ(order_of(get("/api/rows", c.params)), c.order);
    }

    // With several keys a message has to show which one failed. A blank key among several is
    // refused, and where, unlike sort, may not be repeated at all.
    const struct {
        Params params;
        std::string message;
    } refused[] = {
        // The library's own message, saying which key.
        {{{"table", "origin"}, {"sort", "mb *"}}, "Can't compile key field expression 'mb *'"},
        {{{"table", "origin"}, {"sort", "depth"}, {"sort", "nosuchfield * 2"}}, "nosuchfield"},
        {{{"table", "origin"}, {"sort", "depth"}, {"sort", " "}}, "a sort key is empty"},
        {{{"table", "origin"}, {"sort", "depth"}, {"where", "mb > 1"}, {"where", "mb > 2"}}, "'where' given more than once"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.message);
        const json reply = get("/api/rows", c.params, 400);
        EXPECT_NE(reply.value("error", "").find(c.message), std::string::npos) << reply.dump();
    }
    // Tries both sides of the limit: 33 sorts are refused, and with one taken off the same request
    // with 32 is answered in full.
    Params many{{"table", "origin"}};
    for (int i = 0; i < 33; i++) many.emplace_back("sort", "depth");
    EXPECT_NE(get("/api/rows", many, 400).value("error", "").find("more than 32 times"), std::string::npos);
    many.pop_back();
    EXPECT_EQ(get("/api/rows", many)["count"], 12);
}

// Each case must give its status and a message naming the trouble: 400 for a parameter that is
// malformed or unknown, 404 for a table, record or call that does not exist.
TEST_F(ServeApi, BadRequestsAreRefusedWithAMessage) {
    const struct {
        const char *path;
        Params params;
        int status;
        // A part of the message, enough to tell the cause from the others without fixing the full
        // wording.
        std::string message;
    } cases[] = {
        {"/api/rows", {{"table", "origin"}, {"where", "mb >"}}, 400, "syntax error"},
        {"/api/rows", {{"table", "origin"}, {"where", "nosuchfield > 1"}}, 400, "nosuchfield"},
        {"/api/rows", {{"table", "origin"}, {"where", "[\"sh\" \"-c\" \"touch " + demo.dir().file("ran") + "\"] == \"\""}},
         400, "switched off"},
        {"/api/rows", {{"table", "origin"}, {"where", "@/etc/passwd"}}, 400, "switched off"},
        {"/api/rows", {{"table", "origin"}, {"where", std::string(5000, '1')}}, 400, "longer than 4096"},
        {"/api/rows", {{"table", "origin"}, {"offset", "-1"}}, 400, "offset wants a whole number"},
        {"/api/rows", {{"table", "origin"}, {"limit", "1001"}}, 400, "limit wants a whole number from 1 to 1000"},
        {"/api/rows", {{"table", "origin"}, {"limit", "0"}}, 400, "limit"},
        {"/api/rows", {{"table", "origni"}}, 404, "did you mean origin?"},
        {"/api/rows", {{"table", "origin"}, {"colour", "red"}}, 400, "unknown parameter 'colour'"},
        {"/api/rows", {{"table", "origin"}, {"table", "site"}}, 400, "more than once"},
        {"/api/rows", {}, 400, "table is wanted"},
        {"/api/rows", {{"table", "origin"}, {"join", "nosuch"}}, 400, "no table nosuch to join"},
        {"/api/rows", {{"table", "origin"}, {"sort", "nosuchkey"}}, 400, "nosuchkey"},
        {"/api/related", {{"table", "origin"}, {"record", "12"}}, 404, "record wants a whole number from 0 to 11"},
        {"/api/related", {{"table", "affiliation"}, {"record", "0"}}, 404, "has no records"},
        {"/api/tables", {{"x", "1"}}, 400, "unknown parameter 'x'"},
        {"/api/drop", {}, 404, "no such call"},
    };
    for (const auto &c : cases) {
        // The value is cut to 40 characters because one case carries a where of 5000. The empty
        // check comes first, as back() on an empty list is undefined.
        SCOPED_TRACE(std::string(c.path) + " " + (c.params.empty() ? "" : c.params.back().second.substr(0, 40)));
        // Views made and freed before: the message is this request's alone.
        get("/api/rows", {{"table", "origin"}, {"join", "assoc"}, {"sort", "sta"}});
        const json reply = get(c.path, c.params, c.status);
        // Stops the test here, because reading a missing key from a const json is undefined.
        ASSERT_TRUE(reply.contains("error"));
        const std::string message = reply["error"];
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Closing a view can leave text in the library's error log; it must not end up in the
        // reply to a later request.
        EXPECT_EQ(message.find("relation was closed"), std::string::npos) << message;
    }
    // The where that tries to run touch must be refused before anything is started; the file it
    // would make is the proof.
    EXPECT_FALSE(std::filesystem::exists(demo.dir().file("ran")));
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}})["count"], 12);
}

// Every view a request makes is freed when it is answered, also when it
// fails half-way: a freed view's place in the schema is taken by the next
// one, so after the first requests (as many views at once as one request
// makes) the schema holds no more relations however many follow.
TEST_F(ServeApi, RequestsLeaveNoViewsBehind) {
    const long tables = api->view_count();
    // One round covers a view of several steps, one that fails at its where after the join was
    // already made, the related records and a saved view. i % 12 keeps the record number within
    // the twelve origins.
    auto requests = [&](int i) {
        get("/api/rows", {{"table", "origin"}, {"join", "assoc,arrival"}, {"where", "mb > 3"}, {"sort", "sta"}});
        get("/api/rows", {{"table", "origin"}, {"join", "assoc"}, {"where", "mb >"}}, 400);
        get("/api/related", {{"table", "origin"}, {"record", std::to_string(i % 12)}});
        get("/api/view", {{"table", "arrival"}, {"where", "iphase == \"P\""}});
    };
    requests(0);
    const long before = api->view_count();
    // The largest request here asks for two joins, a subset and a sort, which makes four views at
    // once; the count may rise by that much and no more.
    EXPECT_LE(before, tables + 4);
    // 99 further rounds of the same requests, so even a single view left behind in each would show
    // clearly against the count taken before.
    for (int i = 1; i < 100; i++) requests(i);
    EXPECT_EQ(api->view_count(), before);
}

// The server's threads call the API at once: each request takes its turn,
// and each is answered as it would be alone.
using ServeApiThreads = ServeApi;
TEST_F(ServeApiThreads, RequestsFromManyThreadsTakeTurns) {
    get("/api/rows", {{"table", "origin"}, {"join", "assoc,arrival"}, {"where", "mb > 3"}, {"sort", "sta"}});
    // Taken after one full request, so the places its views used in the schema are already counted
    // and any later rise comes from the threads.
    const long before = api->view_count();
    const long big = get("/api/rows", {{"table", "origin"}, {"where", "mb > 4"}})["count"];
    std::vector<std::thread> threads;
    // One counter for each thread, written by that thread alone, so no lock is needed. The threads
    // count instead of using EXPECT, and the main thread reads the counters after the joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; t++) {
        // t is copied because the loop goes on changing it while the thread runs; the rest is
        // shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Twenty rounds of four requests in eight threads come to 640 requests on one Api.
            for (int i = 0; i < 20; i++) {
                const lgdb::serve::Reply rows = api->get("/api/rows", {{"table", "origin"}, {"where", "mb > 4"}, {"sort", "mb"}});
                if (rows.status != 200 || json::parse(rows.body)["count"] != big) wrong[t]++;
                const lgdb::serve::Reply joined = api->get("/api/rows", {{"table", "origin"}, {"join", "assoc arrival"}});
                if (joined.status != 200 || json::parse(joined.body)["count"] != 120) wrong[t]++;
                // A failing request amid good ones: its reply must carry its own syntax error, and
                // the good requests of other threads must not pick it up.
                const lgdb::serve::Reply bad = api->get("/api/rows", {{"table", "origin"}, {"where", "mb >"}});
                if (bad.status != 400 || bad.body.find("syntax error") == std::string::npos) wrong[t]++;
                const lgdb::serve::Reply related = api->get("/api/related", {{"table", "origin"}, {"record", std::to_string(i % 12)}});
                if (related.status != 200) wrong[t]++;
            }
        });
    }
    // Must come before the counters and view_count are read, or the threads would still be
    // changing them.
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(api->view_count(), before);
}

// A subset that runs past the request's time is cut off with its message;
// the deadline is the request's alone and goes with it.
TEST_F(ServeApi, ASubsetPastTheRequestsTimeIsCutOff) {
    // A second Api on the same open database, with a time limit so short that it has passed by the
    // first check of it. It is local to the test and so is gone before TearDown closes db.
    Api hurried(db, 1e-9);
    const lgdb::serve::Reply cut = hurried.get("/api/rows", {{"table", "arrival"}, {"where", "iphase == \"P\""}});
    EXPECT_EQ(cut.status, 503);
    EXPECT_NE(cut.body.find("cut off: its deadline (dbDEADLINE) passed"), std::string::npos) << cut.body;
    // No subset, nothing to cut off.
    EXPECT_EQ(hurried.get("/api/rows", {{"table", "arrival"}}).status, 200);
    // The same subset through the fixture's own Api, which shares db with the hurried one. Had the
    // deadline stayed on the database, this request would be cut off as well.
    const json whole = get("/api/rows", {{"table", "arrival"}, {"where", "iphase == \"P\""}});
    const Outcome counted = lgdb({"count", demo.db() + ".arrival", "--where", "iphase == \"P\""});
    EXPECT_EQ(std::to_string(whole["count"].get<long>()) + "\n", counted.out);
}

// A join or a sort past the request's time is cut off as a subset is:
// 503 with the operator's message, and no view left by the request.
TEST_F(ServeApi, AJoinOrSortPastTheRequestsTimeIsCutOff) {
    // Shares db with the fixture's Api, so the unhurried requests below and the view counts
    // concern the same schema.
    Api hurried(db, 1e-9);
    // Unhurried first: the places these requests' views take once are
    // the table count's from then on, while no view is left.
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}, {"join", "assoc arrival"}})["count"], 120);
    get("/api/rows", {{"table", "arrival"}, {"sort", "deltim"}});
    const long before = hurried.view_count();
    // With two joins the first one is cut off, so the message names origin and assoc and the
    // second join is not reached.
    const struct {
        Params params;
        const char *message;
    } cases[] = {
        {{{"table", "origin"}, {"join", "assoc"}}, "dbjoin origin with assoc cut off: its deadline (dbDEADLINE) passed"},
        {{{"table", "origin"}, {"join", "assoc arrival"}}, "dbjoin origin with assoc cut off"},
        {{{"table", "arrival"}, {"sort", "deltim"}}, "dbsort "},
    };
    for (const auto &c : cases) {
        const lgdb::serve::Reply cut = hurried.get("/api/rows", c.params);
        EXPECT_EQ(cut.status, 503) << c.message << ": " << cut.body;
        EXPECT_NE(cut.body.find(c.message), std::string::npos) << cut.body;
        // Checked apart from the case's own text, because two of those stop short of the part
        // about the deadline.
        EXPECT_NE(cut.body.find("cut off: its deadline (dbDEADLINE) passed"), std::string::npos) << cut.body;
        // Checked after each case, so a view left behind is laid to the request that made it.
        EXPECT_EQ(hurried.view_count(), before) << c.message;
    }
}

TEST_F(ServeApi, RecordsAppendedByAnotherProcessAreSeen) {
    EXPECT_EQ(get("/api/rows", {{"table", "remark"}})["count"], 0);
    // Reads the table before the append, so the Api has already seen it with 12 records. Without
    // this the 13 below would not show that a change is noticed.
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}})["count"], 12);
    // Run as a separate process on the same files. It gives the four fields of the primary key and
    // an orid.
    const Outcome added = lgdb({"add", demo.db() + ".origin", "lat=1", "lon=2", "depth=3", "time=1000", "orid=999"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(get("/api/rows", {{"table", "origin"}})["count"], 13);
    // Starts at -1, so a reply without origin fails the check instead of passing by chance.
    long counted = -1;
    const json tables = get("/api/tables", {});
    for (const json &t : tables["tables"])
        if (t["name"] == "origin") counted = t["count"];
    EXPECT_EQ(counted, 13);
}

TEST_F(ServeApi, ASavedViewReadsBackInAPipeline) {
    // Calls the Api directly and not through get(), because the file name offered for the download
    // is part of the Reply and the helper drops it.
    const lgdb::serve::Reply r =
        api->get("/api/view", {{"table", "origin"}, {"where", "mb > 4"}, {"sort", "mb"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.filename, "origin.view");
    const std::string saved = demo.dir().file("kept.view");
    write_file(saved, r.body);
    // A shell is needed for the redirection. The dash makes show read the view from its standard
    // input, in a process that knows the database through the saved view alone.
    const Outcome shown = run_program("/bin/sh", {"-c", std::string(LG_TEST_LGDB) + " show - orid mb --no-header < " + saved});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The same subset and sort made by the command itself; equal output shows that the saved view
    // kept both its records and their order.
    const Outcome direct = lgdb({"show", demo.db() + ".origin", "orid", "mb", "--no-header", "--where", "mb > 4", "--sort", "mb"});
    EXPECT_EQ(shown.out, direct.out);
    // Five demo origins have an mb over 4, so the two outputs are not equal merely by being empty.
    EXPECT_EQ(lines_of(shown.out).size(), 5u);
}

// The command itself, as a user runs it.
class ServeCommand {
  public:
    // Starts the command with its standard output on a pipe and waits for the first line, which
    // tells the port. When the constructor returns, the command has announced itself or has ended
    // without a word, and then first_line() is empty and port() gives -1.
    explicit ServeCommand(const std::vector<std::string> &args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The pipe takes the place of standard output before the original ends are closed; the
            // child has no use for the reading end.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char *> argv{const_cast<char *>(LG_TEST_LGDB)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(LG_TEST_LGDB, argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process; 127 is the shell's status for a
            // command not found.
            _exit(127);
        }
        // The parent must give up its own writing end, or reading would not come to an end of file
        // when the child exits and both the fgets here and the loop in stop() could wait for ever.
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[256];
        if (out_ && std::fgets(line, sizeof line, out_)) first_line_ = line;
    }
    // Also reached when a failed ASSERT leaves a test early, so no server is left running. A child
    // that stop() has already collected is not signalled again.
    ~ServeCommand() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
    }
    const std::string &first_line() const { return first_line_; }
    int port() const {
        const size_t colon = first_line_.rfind(':');
        return colon == std::string::npos ? -1 : std::atoi(first_line_.c_str() + colon + 1);
    }
    // Sends sig and waits: the exit status, -1 for none within 10 s.
    int stop(int sig, std::string *rest) {
        kill(pid_, sig);
        // 1000 looks with a pause of 10 ms make up the 10 seconds. WNOHANG returns 0 while the
        // child still runs, so the loop does not block.
        for (int i = 0; i < 1000; i++) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The pid has been collected and may be given to another process, so the
                // destructor must no longer send it a signal.
                waited_ = true;
                char line[256];
                while (std::fgets(line, sizeof line, out_)) *rest += line;
                // A death by signal is reported as the shell does, 128 plus its number: SIGTERM,
                // 15, would give 143. So 0 means that the command caught the signal and ended by
                // itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The child did not end; waited_ is still false, so the destructor kills it.
        return -1;
    }

  private:
    pid_t pid_ = -1;
    FILE *out_ = nullptr;
    std::string first_line_;
    bool waited_ = false;
};

TEST(LgdbServe, HostileRequestsAreRefusedAndTheServerGoesOn) {
    DemoCopy demo;
    // Port 0 lets the system choose a free one, so tests running side by side do not collide; the
    // port is then read from the first line.
    ServeCommand serve({"serve", demo.db(), "--port", "0"});
    ASSERT_EQ(serve.first_line().rfind("lgdb serve: open http://127.0.0.1:", 0), 0u) << serve.first_line();
    httplib::Client client("127.0.0.1", serve.port());
    // A server that hangs shows up as a failed request after 20 seconds and not as a test that
    // does not end.
    client.set_read_timeout(20, 0);
    const std::string ran = demo.dir().file("ran");
    // The same kinds of refusal as for the Api, now through the URL decoding and the limits of
    // HTTP. A target of over a million characters is turned away with 414, while a where of 4097,
    // one over the limit, gets as far as the API and its own message.
    const struct {
        std::string target;
        int status;
        std::string message;
    } cases[] = {
        {"/api/rows?table=origin&where=" + std::string(1 << 20, '1'), 414, "refused"},
        {"/api/rows?table=origin&where=" + std::string(4097, '1'), 400, "longer than 4096"},
        {"/api/rows?table=origin&offset=-5", 400, "offset"},
        {"/api/rows?table=nosuch", 404, "no table nosuch"},
        {"/api/rows?table=origin&where=" + httplib::detail::encode_query_param("[\"touch\" \"" + ran + "\"] == \"\""), 400,
         "running a program [ ... ] is switched off"},
        {"/api/rows?table=origin&where=mb%20%3E", 400, "syntax error"},
        {"/api/rows?table=origin&sort=depth&sort=" + httplib::detail::encode_query_param("distance(lat, lon, 0, 0)"), 200,
         "\"count\":12"},
        {"/api/rows?table=origin&sort=depth&sort=mb%20%2A", 400, "Can't compile key field expression 'mb *'"},
        {"/api/rows?table=origin&limit=1&limit=2", 400, "'limit' given more than once"},
        {"/nosuchpage", 404, "no page"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.substr(0, 80));
        const httplib::Result r = client.Get(c.target.c_str());
        // A Result is false when no HTTP answer came at all, as when the server has died or
        // dropped the connection; the status can be read only after this.
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        EXPECT_EQ(r->status, c.status);
        EXPECT_NE(r->body.find(c.message), std::string::npos) << r->body.substr(0, 200);
        // Still answering.
        const httplib::Result ok = client.Get("/api/rows?table=site&limit=1");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
    }
    // Even a path the API knows is refused with 405 when it is posted to.
    const httplib::Result posted = client.Post("/api/rows?table=origin", "x", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    EXPECT_FALSE(std::filesystem::exists(ran));
    const httplib::Result page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<script src=\"app.js\">"), std::string::npos);
    std::string rest;
    // Status 0 and not 130 shows that the command handled SIGINT and shut down in order.
    EXPECT_EQ(serve.stop(SIGINT, &rest), 0);
    // rest is what came after the first line, so nothing else may have been printed on standard
    // output while the requests were refused.
    EXPECT_EQ(rest, "lgdb serve: stopped\n");
}

TEST(LgdbServe, StopsOnSigtermAndSaysWhereItCannotListen) {
    DemoCopy demo;
    ServeCommand first({"serve", demo.db(), "--port", "0"});
    // Without a port read from the first line the second command would be given a meaningless one,
    // so the test stops here.
    ASSERT_GT(first.port(), 0) << first.first_line();
    // The first server still holds the port, so the second must give up by itself; lgdb() waits
    // for it to end.
    const Outcome taken = lgdb({"serve", demo.db(), "--port", std::to_string(first.port())});
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("can't listen on 127.0.0.1 port " + std::to_string(first.port())), std::string::npos)
        << taken.err;
    std::string rest;
    EXPECT_EQ(first.stop(SIGTERM, &rest), 0);

    // 70000 is above 65535, the highest port there is. A wrong argument gives status 2, whereas a
    // port in use or a missing database gives 1.
    const Outcome bad_port = lgdb({"serve", demo.db(), "--port", "70000"});
    EXPECT_EQ(bad_port.status, 2);
    EXPECT_NE(bad_port.err.find("--port wants a port number"), std::string::npos) << bad_port.err;
    const Outcome no_db = lgdb({"serve", demo.dir().file("nothing")});
    EXPECT_EQ(no_db.status, 1);
}

#endif

}  // namespace
}  // namespace lgtest
