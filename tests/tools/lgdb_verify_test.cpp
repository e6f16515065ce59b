// lgdb verify: each kind of damage planted in a copy of the demo database is
// found and named by table, record and field; the demo itself is clean; the
// real fixtures show what they truly hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"
#include "unchecked_add.h"

namespace lgtest {
namespace {

// Replaces the first `from` in file path with `to` (the same length unless
// the case means to shift the records).
void replace_in(const std::string &path, const std::string &from, const std::string &to) {
    // The first occurrence is taken, so a value that several records hold is changed in the
    // earliest of them; the cases below count on that when they expect record 0 or another fixed
    // record.
    std::string text = read_file(path);
    const size_t at = text.find(from);
    // A failed ASSERT returns from this helper alone: the file stays as it was and the calling
    // test runs on, already marked as failed.
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    text.replace(at, from.size(), to);
    write_file(path, text);
}

// The finding lines of a run: all but the summary.
std::vector<std::string> findings(const Outcome &run) {
    std::vector<std::string> lines = lines_of(run.out);
    // The summary is the last line printed. A run that printed nothing has no line to drop, and
    // pop_back on an empty vector is undefined.
    if (!lines.empty()) lines.pop_back();
    return lines;
}

TEST(LgdbVerify, TheDemoDatabaseIsClean) {
    DemoCopy demo;
    const Outcome run = lgdb({"verify", demo.db()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // 409 is the sum over the eight tables that have files: 20 site, 60 sitechan, 12 event, 12
    // origin, 120 arrival, 120 assoc, 60 wfdisc and 5 lastid. Absent tables of the schema are not
    // counted, so adding records to the demo changes this line.
    EXPECT_EQ(run.out, "0 findings in 8 tables of 409 records\n");
}

TEST(LgdbVerify, FindsEachKindOfDamage) {
    const struct {
        const char *what;
        // Runs on a fresh copy before verify does. It must return void, since the ASSERT macros
        // used in some of these bodies and in replace_in return without a value.
        std::function<void(const DemoCopy &)> damage;
        std::vector<std::string> found;  // exactly these lines, %s standing for the database
        // True compares the whole list of findings, in order. False compares just the first line,
        // for damage that may bring further findings after it.
        bool exact;
    } cases[] = {
        {"a partial record at the end",
         [](const DemoCopy &d) { write_file(d.db() + ".arrival", read_file(d.db() + ".arrival") + "xyz"); },
         {"arrival: %s.arrival: 26883 bytes are not a whole number of records of 224 bytes; the last 3 bytes are "
          "part of a record"},
         true},
        {"a byte lost in one line and one doubled in the next",
         [](const DemoCopy &d) {
             // The file keeps its total length, so the length check can't catch this. Dropping
             // byte 3 of record 0 moves what follows up by one, and the first byte of record 1, a
             // space (0x20), lands where record 0's newline belongs. The extra "9" goes in at
             // offset 3 of record 1, which puts that record's own newline and everything after it
             // back in place.
             std::string t = read_file(d.db() + ".origin");
             const size_t size = t.find('\n') + 1;
             t.erase(3, 1);
             t.insert(size + 3, "9");
             write_file(d.db() + ".origin", t);
         },
         {"origin record 0: ends in byte 0x20, not its record separator: the records after it are out of step"},
         false},
        {"a field separator overwritten", [](const DemoCopy &d) { replace_in(d.db() + ".site", "ST01    2020001", "ST01  x 2020001"); },
         {"site record 0 field sta: byte 0x78 after it where the field separator belongs"}, true},
        {"a number that does not parse", [](const DemoCopy &d) { replace_in(d.db() + ".site", "46.8123", "46.8x23"); },
         {"site record 0 field lat: '46.8x23' is not a number"}, true},
        {"an integer that does not parse", [](const DemoCopy &d) { replace_in(d.db() + ".site", "2020001", "2020OO1"); },
         {"site record 0 field ondate: '2020OO1' is not an integer"}, true},
        {"a control character in text",
         [](const DemoCopy &d) { replace_in(d.db() + ".site", "Alder Pass", "Alder\aPass"); },
         {"site record 0 field staname: control character 0x07 at position 5 of its text"}, true},
        {"an id that its table does not define",
         [](const DemoCopy &d) {
             // The first 8 bytes of an assoc record are its arid, right-aligned. The new id fills
             // the same 8 bytes, so no separator moves and the missing definition is the one
             // finding.
             std::string t = read_file(d.db() + ".assoc");
             t.replace(0, 8, "  999999");
             write_file(d.db() + ".assoc", t);
         },
         {"assoc record 0 field arid: id 999999 is not defined in table arrival"}, true},
        {"an id above the last one handed out",
         [](const DemoCopy &d) { replace_in(d.db() + ".lastid", "arid                 120", "arid                 119"); },
         {"arrival record 119 field arid: id 120 is above the last one handed out, 119 in table lastid"}, true},
        {"an id that is a key, defined twice",
         [](const DemoCopy &d) {
             // The copied line includes its newline, so the length stays a whole number of
             // records. The demo has 60 wfdisc records, 0 to 59, which makes the copy record 60;
             // it repeats both the primary key and the wfid, hence two findings.
             const std::string t = read_file(d.db() + ".wfdisc");
             write_file(d.db() + ".wfdisc", t + t.substr(0, t.find('\n') + 1));
         },
         {"wfdisc record 60: primary key (sta chan time::endtime) matches that of record 0",
          "wfdisc record 60 field wfid: id 1 is defined again (first by record 0)"},
         true},
        {"a key of several fields held twice",
         [](const DemoCopy &d) {
             const std::string t = read_file(d.db() + ".site");
             write_file(d.db() + ".site", t + t.substr(0, t.find('\n') + 1));
         },
         {"site record 20: primary key (sta ondate::offdate) matches that of record 0"}, true},
        {"an alternate key of several fields held twice",
         [](const DemoCopy &d) {
             // The two records differ in inid alone, so every field of the alternate key is equal.
             // They go in through add_unchecked because the case needs a duplicate key to reach
             // the file.
             Dbptr db;
             ASSERT_EQ(dbopen(const_cast<char *>(d.db().c_str()), const_cast<char *>("r+"), &db), 0);
             for (long inid : {1L, 2L})
                 ASSERT_GE(add_unchecked(db, "instrument", "inid", inid, "insname", "STS-2", "instype", "sts2",
                                         "band", "b", "digital", "d", "samprate", 20.0, "ncalib", 1.0, "ncalper",
                                         1.0, "dir", "resp", "dfile", "sts2.pz", "rsptype", "paz"),
                           0);
             dbclose(db);
         },
         {"instrument record 1: alternate key (insname instype band digital samprate ncalib ncalper dir dfile "
          "rsptype) matches that of record 0",
          "instrument record 0 field inid: id 1 is above the last one handed out, 0 in table lastid",
          "instrument record 1 field inid: id 2 is above the last one handed out, 0 in table lastid"},
         false},
        {"an id name with two lastid records, the later one behind",
         [](const DemoCopy &d) {
             // Appends a second orid record, number 5 after the demo's 0 to 4, whose counter is 5
             // instead of 12. The replacement has the same width, so the record length holds. The
             // exact match also shows that the larger counter is the one used: with 5 as the last
             // id handed out, the origins with higher ids would be reported too.
             const std::string t = read_file(d.db() + ".lastid");
             std::string line = t.substr(t.find("orid"));
             line = line.substr(0, line.find('\n') + 1);
             line.replace(line.find(" 12 "), 4, "  5 ");
             write_file(d.db() + ".lastid", t + line);
         },
         {"lastid record 5: primary key (keyname) matches that of record 3"}, true},
        {"a directory where a table file belongs",
         [](const DemoCopy &d) {
             // The file has to go first, since a directory can't be created over an existing file
             // of that name.
             std::filesystem::remove(d.db() + ".site");
             std::filesystem::create_directory(d.db() + ".site");
         },
         {"site: %s.site is not a plain file"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that damage from one does not show up in the findings of
        // the next.
        DemoCopy demo;
        c.damage(demo);
        const Outcome run = lgdb({"verify", demo.db()});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        std::vector<std::string> expected;
        // Taken by value because the placeholder is filled in below. One replacement is enough: no
        // expected line holds %s more than once.
        for (std::string line : c.found) {
            const size_t at = line.find("%s");
            if (at != std::string::npos) line.replace(at, 2, demo.db());
            expected.push_back(line);
        }
        const std::vector<std::string> got = findings(run);
        if (c.exact) {
            EXPECT_EQ(got, expected) << run.out;
        } else {
            // Must stop the test here when nothing was found, since front() on an empty vector is
            // undefined.
            ASSERT_FALSE(got.empty()) << run.out;
            EXPECT_EQ(got.front(), expected.front()) << run.out;
        }
    }
}

TEST(LgdbVerify, MaxBoundsTheLinesButNotTheCount) {
    DemoCopy demo;
    std::string t = read_file(demo.db() + ".arrival");
    // The size is unchanged, so the length is still valid and each of the 120 records ends in byte
    // 0x00 instead of a newline. The summary's 120 findings mean one per record: a record without
    // its separator is not also reported field by field.
    write_file(demo.db() + ".arrival", std::string(t.size(), '\0'));  // every record broken
    Outcome run = lgdb({"verify", demo.db(), "arrival", "--max", "2"});
    EXPECT_EQ(run.status, 1);
    const auto lines = lines_of(run.out);
    // Two findings, as --max allows, and the summary.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the line open.
    EXPECT_EQ(lines[0].rfind("arrival record 0: ends in byte 0x00", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("arrival record 1: ends in byte 0x00", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "120 findings in 1 table of 120 records (the first 2 shown)");

    // Named tables only; a name the schema lacks, and bad arguments, fail.
    run = lgdb({"verify", demo.db(), "site"});
    // The arrival file is still all zero bytes here; a status of 0 shows that naming site keeps
    // verify from reporting on other tables.
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "0 findings in 1 table of 20 records\n");
    run = lgdb({"verify", demo.db(), "nosuch"});
    // A table the schema lacks exits 1, like a finding does, while the malformed command lines
    // below exit 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no table nosuch in database " + demo.db()), std::string::npos) << run.err;
    EXPECT_EQ(lgdb({"verify", demo.db(), "--max"}).status, 2);
    EXPECT_EQ(lgdb({"verify", demo.db(), "--max", "x"}).status, 2);
    EXPECT_EQ(lgdb({"verify"}).status, 2);
}

// A schema whose lastid table has no key of its own: an id name counted in
// two records is still found, and the larger value is the last handed out.
TEST(LgdbVerify, AnIdNameInTwoLastidRecordsWithoutAKeyToSayIt) {
    TempDir dir;
    // The file is named after the schema, and SCHEMA_DIR is pointed at its directory below, so
    // that "schema mini" in the descriptor finds it. Relation lastid has no Primary clause, which
    // is what this test is about.
    write_file(dir.file("mini"), R"(Schema mini ;
Attribute orid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute keyname String ( 15 ) Format ( "%-15s" ) Null ( "-" ) ;
Attribute keyvalue Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation thing Fields ( orid ) Primary ( orid ) Defines orid ;
Relation lastid Fields ( keyname keyvalue ) ;
)");
    write_file(dir.file("db"), "#\nschema mini\n");
    // Records are fixed width: 8 characters for the id and a newline. The larger id, 12, equals
    // the largest orid counter written below.
    write_file(dir.file("db.thing"), "       5\n      12\n");
    // The largest counter comes first on purpose for the check: if the last record's 9 were used,
    // thing's id 12 would be reported as above it, and the exact list below would not match.
    write_file(dir.file("db.lastid"), "orid                  12\norid                   4\norid                   9\n");
    ScopedEnv schema_dir("SCHEMA_DIR", dir.path());
    ScopedEnv locks("DBLOCKS", std::nullopt);
    const Outcome run = lgdb({"verify", dir.file("db")});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Both repeats are reported against record 0, the first holder of the name; record 2 is not
    // compared with record 1.
    EXPECT_EQ(findings(run),
              (std::vector<std::string>{"lastid record 1 field keyname: id name orid has a record already (record 0): "
                                        "its counter is kept twice",
                                        "lastid record 2 field keyname: id name orid has a record already (record 0): "
                                        "its counter is kept twice"}))
        << run.out << run.err;
}

// The real fixtures: the station tables are clean; each wfdisc file gives
// all six waveforms wfid 1, its alternate key, and chanid 1, which no
// sitechan defines.
TEST(LgdbVerify, TheRealFixturesShowWhatTheyHold) {
    TempDir dir;
    for (const auto &entry : std::filesystem::directory_iterator(source_path("tests/data/css")))
        std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
    write_file(dir.file("default"), "# descriptor\nschema css3.0\n");
    ScopedEnv schema_default("SCHEMA_DEFAULT", std::nullopt);
    ScopedEnv locks("DBLOCKS", std::nullopt);
    // The station tables repeat one affiliation, and their epochs share
    // the day one ends and the next begins: keys that overlap, which
    // checked insertion would refuse.
    const Outcome station = lgdb({"verify", dir.file("default")});
    EXPECT_EQ(station.status, 1) << station.out << station.err;
    // The whole output is compared, so order and summary count too: 2 affiliation, 1 site and 3
    // sitechan findings make 6. Affiliation record 4 is matched to record 2, the first holder of
    // the key, not to record 3.
    EXPECT_EQ(station.out,
              "affiliation record 3: primary key (net sta) matches that of record 2\n"
              "affiliation record 4: primary key (net sta) matches that of record 2\n"
              "site record 4: primary key (sta ondate::offdate) matches that of record 3\n"
              "sitechan record 27: primary key (sta chan ondate::offdate) matches that of record 24\n"
              "sitechan record 28: primary key (sta chan ondate::offdate) matches that of record 25\n"
              "sitechan record 29: primary key (sta chan ondate::offdate) matches that of record 26\n"
              "6 findings in 4 tables of 43 records\n");
    for (const char *db : {"test_css", "test_css_2"}) {
        SCOPED_TRACE(db);
        const Outcome run = lgdb({"verify", dir.file(db)});
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> expected;
        // Starts at 1 because record 0 is the first to define id 1 and only the later five repeat
        // it.
        for (int r = 1; r < 6; r++)
            expected.push_back("wfdisc record " + std::to_string(r) + " field wfid: id 1 is defined again (first by record 0)");
        // Starts at 0, since the reference is undefined in all six records. The list is compared
        // in order, so the 5 repeated ids must come before these 6, 11 findings in all.
        for (int r = 0; r < 6; r++)
            expected.push_back("wfdisc record " + std::to_string(r) + " field chanid: id 1 is not defined in table sitechan");
        EXPECT_EQ(findings(run), expected) << run.out;
    }
}

}  // namespace
}  // namespace lgtest
