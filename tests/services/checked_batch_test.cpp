// Checked insertion in batches against the same records added one at a
// time by dbaddchk: for each case the two ways run on equal databases, each
// in a process of its own, and must give every record the same result,
// register the same messages, draw the same ids and leave the same bytes in
// the table and lastid files.  The cases hold conflicts and repeats within
// the batch and with records already there, null ids, null keys, ranges,
// records that can't be written, and appends by another process between
// batches.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "keys/checked_batch.h"
#include "services_fixture.h"

namespace servicestest {
namespace {

using Value = std::variant<long, double, std::string>;
using Fields = std::vector<std::pair<std::string, Value>>;

// One step of a case: records added by the way under test, or added one by
// one by another process.
struct Step {
    bool other_process;
    std::vector<Fields> records;
};

struct Case {
    const char *name;
    const char *table;
    std::vector<Fields> seed;  // in the table before the first step
    std::vector<Step> steps;
    long room = -1;  // records the table file may grow by, when limited
    bool draws_ids = true;  // which takes an id server with nfs locking
};

// The text of a record of table holding fields, the rest null; a '~' in
// a text value becomes a control character (0x01), which no field may hold.
std::string record_text(Dbptr db, const char *table, const Fields &fields) {
    Dbptr t = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
    t.record = dbNULL;
    dbget(t, nullptr);
    t.record = dbSCRATCH;
    for (const auto &[name, value] : fields) {
        char *field = const_cast<char *>(name.c_str());
        if (const long *i = std::get_if<long>(&value)) dbputv(t, nullptr, field, *i, nullptr);
        if (const double *d = std::get_if<double>(&value)) dbputv(t, nullptr, field, *d, nullptr);
        if (const std::string *s = std::get_if<std::string>(&value)) dbputv(t, nullptr, field, s->c_str(), nullptr);
    }
    // Last, over the stamp of the calls before: both ways get equal texts.
    dbputv(t, nullptr, "lddate", 1.5e9, nullptr);
    long size = 0;
    dbquery(t, dbRECORD_SIZE, &size);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    dbget(t, text.data());
    text.resize(static_cast<size_t>(size));
    for (char &c : text)
        if (c == '~') c = '\x01';
    return text;
}

class CheckedBatch : public ServicesTest {
  protected:
    // What one way left: each record's result, the registered messages
    // (the side's directory written DIR), and the table and lastid files.
    struct Outcome {
        std::string results, messages, table, lastid;
    };

    Outcome run(const Case &c, bool batched) {
        const std::string side = dir.file(std::to_string(runs_++) + (batched ? "-batch" : "-one"));
        mkdir(side.c_str(), 0755);
        const std::string db_path = side + "/db", out = side + "/outcome";
        // nfs locking wants an id server named: these cases draw no ids.
        const std::string server = locking == "nfs" ? "dbidserver 127.0.0.1:9\n" : "";
        lgtest::write_file(db_path, "#\nschema css3.0\ndblocks " + locking + "\n" + server);
        const int status = lgtest::in_child([&] {
            std::string p = db_path;
            Dbptr db{};
            if (dbopen(p.data(), const_cast<char *>("r+"), &db) != 0) return 1;
            Dbptr table = dblookup(db, nullptr, const_cast<char *>(c.table), nullptr, nullptr);
            for (const Fields &f : c.seed) {
                std::string text = record_text(db, c.table, f);
                if (dbaddchk(table, text.data()) < 0) return 2;
            }
            if (c.room >= 0) {
                long size = 0, count = 0;
                dbquery(table, dbRECORD_SIZE, &size);
                dbquery(table, dbRECORD_COUNT, &count);
                std::signal(SIGXFSZ, SIG_IGN);
                const rlim_t limit = static_cast<rlim_t>((count + c.room) * size);
                const struct rlimit lim = {limit, limit};
                if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
            }
            elog_clear_register(0);
            std::ostringstream results;
            for (const Step &step : c.steps) {
                std::vector<std::string> texts;
                for (const Fields &f : step.records) texts.push_back(record_text(db, c.table, f));
                elog_clear_register(0);
                if (step.other_process) {
                    const int appended = lgtest::in_child([&] {
                        for (std::string &t : texts)
                            if (dbaddchk(table, t.data()) < 0) return 1;
                        return 0;
                    });
                    if (appended != 0) return 4;
                    continue;
                }
                std::vector<long> got(texts.size());
                if (batched) {
                    std::vector<char *> pointers;
                    for (std::string &t : texts) pointers.push_back(t.data());
                    const long done = lg_keys::add_checked(table, pointers.data(), static_cast<long>(texts.size()),
                                                           got.data(), false);
                    if (done != static_cast<long>(texts.size())) return 5;
                } else {
                    for (size_t i = 0; i < texts.size(); i++) got[i] = dbaddchk(table, texts[i].data());
                }
                for (long r : got) results << r << "\n";
                char *said = elog_string(0);
                results << "--\n" << said;
                std::free(said);
            }
            lgtest::write_file(out, results.str());
            dbclose(db);
            return 0;
        });
        EXPECT_EQ(status, 0) << c.name << (batched ? " batched" : " one by one") << "\n" << lgtest::read_file(out);
        Outcome o;
        o.results = lgtest::read_file(out);
        for (size_t at; (at = o.results.find(side)) != std::string::npos;) o.results.replace(at, side.size(), "DIR");
        // Each record but its load date, which dbputv stamps on a record
        // when it writes a drawn id into it.
        std::istringstream table(lgtest::read_file(side + "/db." + c.table));
        for (std::string line; std::getline(table, line);) o.table += line.substr(0, line.size() - 17) + "\n";
        // Each counter as name and value: its load date is when it was
        // drawn.
        std::istringstream lastid(lgtest::read_file(side + "/db.lastid"));
        for (std::string name, value, rest; lastid >> name >> value && std::getline(lastid, rest);)
            o.lastid += name + " " + value + "\n";
        return o;
    }

    int runs_ = 0;

    void compare(const Case &c) {
        const Outcome one = run(c, false), batch = run(c, true);
        EXPECT_EQ(batch.results, one.results) << c.name;
        EXPECT_EQ(batch.table, one.table) << c.name;
        EXPECT_EQ(batch.lastid, one.lastid) << c.name;
    }
};

Fields origin(double lat, long orid, const std::string &auth = "a") {
    Fields f = {{"lat", lat}, {"lon", 20.0}, {"depth", 5.0}, {"time", 1.7e9 + lat}, {"auth", auth}};
    if (orid > 0) f.emplace_back("orid", orid);
    return f;
}

Fields site(const char *sta, long ondate, long offdate, double lat = 1.0) {
    return {{"sta", std::string(sta)}, {"ondate", ondate}, {"offdate", offdate}, {"lat", lat}};
}

Fields null_lat(long orid) { return {{"lon", 20.0}, {"depth", 5.0}, {"time", 1.7e9}, {"orid", orid}}; }

const Case kCases[] = {
    {"conflicts and repeats in the batch and with the table",
     "origin",
     {origin(1, 1), origin(2, 2)},
     {{false,
       {
           origin(3, 3),             // new
           origin(1, 1),             // repeats table record 0
           origin(2, 2, "b"),        // the primary key of table record 1, another auth
           origin(4, 3),             // the orid of the batch's first record
           origin(3, 3),             // repeats the batch's first record
           origin(3, 7),             // the primary key of the batch's first record, another orid
           origin(5, 5), origin(6, 6), origin(5, 5, "c"),
       }}},
     -1,
     false},
    {"null ids drawn in order, and repeated by their primary key",
     "origin",
     {origin(1, 1), origin(2, 12)},
     {{false,
       {
           origin(3, 0), origin(4, 0),  // draw 13, 14
           origin(3, 0),                // repeats the first by its primary key, the id left null
           origin(5, 13),               // the orid drawn for the first
           origin(6, 0),
       }}}},
    {"null keys and control characters refused, and the next record unaffected",
     "origin",
     {origin(1, 1)},
     {{false,
       {
           null_lat(9),
           origin(8, 10, "bad~auth"),  // can't be written
           origin(8, 10),              // the same without: added
           origin(8, 10),              // and repeated
           origin(9, 11, "~"),
       }}},
     -1,
     false},
    {"ranges: overlapping and apart",
     "site",
     {site("AA", 2020001, 2020100)},
     {{false,
       {
           site("AA", 2020200, 2020300),           // apart from the table's
           site("AA", 2020250, -1, 2.0),           // overlaps the batch's first
           site("AA", 2020200, 2020300),           // repeats the batch's first
           site("BB", 2020001, -1),                // another station
           site("BB", 2020001, -1, 3.0),           // conflicts with it
           site("AA", 2020050, 2020060),           // inside the table's
           site("AA", 2020301, 2020400),           // just after the batch's first
       }}},
     -1,
     false},
    {"another process appends between batches",
     "origin",
     {origin(1, 1)},
     {{false, {origin(2, 2), origin(3, 0)}},
      {true, {origin(10, 10), origin(11, 0)}},
      {false,
       {
           origin(10, 10),       // what the other process added
           origin(11, 20, "x"),  // the primary key it added with another orid
           origin(12, 0),        // an id after the other process's
           origin(2, 2),
       }}}},
    {"the file may grow by three records only",
     "origin",
     {origin(1, 1)},
     {{false, {origin(2, 2), origin(1, 1), origin(3, 3), origin(4, 4), origin(5, 5), origin(3, 3)}}},
     3,
     false},
};

TEST_F(CheckedBatch, EachRecordFaresAsItWouldAlone) {
    for (const Case &c : kCases) compare(c);
}

TEST_F(CheckedBatch, EachRecordFaresAsItWouldAloneWithNfsLocking) {
    locking = "nfs";
    for (const Case &c : kCases)
        if (!c.draws_ids) compare(c);
}

TEST_F(CheckedBatch, EachRecordFaresAsItWouldAloneWithoutLocking) {
    locking = "none";
    for (const Case &c : kCases) compare(c);
}

// The results themselves, so that agreement is not agreement in error.
TEST_F(CheckedBatch, ResultsOfTheFirstCase) {
    const Outcome batch = run(kCases[0], true);
    EXPECT_EQ(batch.results.substr(0, batch.results.find("--")), "2\n0\n-104\n-105\n2\n-105\n3\n4\n-106\n");
    EXPECT_NE(batch.results.find("matched the alternate key of record #2, but field 'lat' is different"),
              std::string::npos)
        << batch.results;
    EXPECT_NE(batch.results.find("matched the primary key of record #2, but field 'orid' is different"),
              std::string::npos)
        << batch.results;
}

}  // namespace
}  // namespace servicestest
