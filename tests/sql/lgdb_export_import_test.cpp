// lgdb export and import: a SQLite file holding what lgdb show shows, with
// the schema's types and key indexes; records read back from it and from
// CSV files through checked insertion, each bad row reported and skipped.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "demo_database.h"
#include "lgdb_run.h"
#include "temp_dir.h"

namespace {

using sqltest::lgdb;

// Runs the lgdb command on fresh demo copies and judges it by exit status, both output streams and
// the data left behind. Export is compared cell by cell with the csv of lgdb show; import is fed
// csv files and an exported SQLite file altered through SQL. File reads the SQLite side directly,
// while count queries the library's database through lgdb sql. Each test calls REQUIRE_SQL in its
// own body, because GTEST_SKIP only returns from the function it stands in.
#define REQUIRE_SQL()                                       \
    if (lgdb({"help", "export"}).status != 0) GTEST_SKIP() << "lgdb was built without SQL"

// A SQLite file opened for the test.
class File {
  public:
    // sqlite3_open makes a missing file rather than failing, so this class cannot tell whether an
    // export wrote one; the overwrite test uses stat for that.
    explicit File(const std::string &path) { sqlite3_open(path.c_str(), &db_); }
    ~File() { sqlite3_close(db_); }
    // Every value of every row as text, NULL as "", numbers as doubles.
    struct Value {
        bool null = false, number = false;
        double x = 0;
        std::string text;
    };
    std::vector<std::vector<Value>> rows(const std::string &sql) const {
        std::vector<std::vector<Value>> out;
        sqlite3_stmt *s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        // If the statement did not compile, s is still null: the expectation above has reported
        // it, the loop is skipped and sqlite3_finalize accepts the null.
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::vector<Value> row;
            for (int i = 0; i < sqlite3_column_count(s); i++) {
                Value v;
                // The type has to be read before the value, since asking for a double or a text
                // may convert the column and leave its type undefined.
                const int type = sqlite3_column_type(s, i);
                v.null = type == SQLITE_NULL;
                v.number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
                v.x = sqlite3_column_double(s, i);
                // NULL gives a null pointer, and the text stays empty. Other texts are copied
                // because SQLite's pointer lasts only until the next step.
                if (const unsigned char *t = sqlite3_column_text(s, i)) v.text = reinterpret_cast<const char *>(t);
                row.push_back(v);
            }
            out.push_back(row);
        }
        sqlite3_finalize(s);
        return out;
    }
    // One line per row, each ended by a newline, so a single count reads as "9\n" and an empty
    // result as "".
    std::string text(const std::string &sql, const char *separator = "|") const {
        std::string out;
        for (const auto &row : rows(sql)) {
            for (size_t i = 0; i < row.size(); i++) out += (i ? separator : "") + row[i].text;
            out += "\n";
        }
        return out;
    }
    void exec(const std::string &sql) {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is allocated by SQLite and must go back through sqlite3_free, which accepts
        // the null left by a success.
        sqlite3_free(error);
    }

  private:
    sqlite3 *db_ = nullptr;
};

// Splits one line of lgdb show's csv (the demo's values hold no quotes nor
// commas in quoted fields that this needs to undo beyond the quotes).
std::vector<std::string> csv_cells(const std::string &line) {
    std::vector<std::string> out;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
        // Quotes are dropped and only switch the state, so a comma inside them stays in the cell:
        // NEW5,"a,b", gives NEW5, then a,b, then an empty cell.
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            out.push_back(cell);
            cell.clear();
        } else
            cell += c;
    }
    // The last cell has no comma after it. An empty one counts too, which keeps the number of
    // cells equal to the number of columns.
    out.push_back(cell);
    return out;
}

TEST(LgdbExport, RowsAreWhatShowShows) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const std::string out = demo.dir().file("out.sqlite");
    const sqltest::Run r = lgdb({"export", demo.db(), out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("origin: 12 records, 2 indexes\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;  // no progress line off a terminal
    File file(out);
    for (const std::string table : {"origin", "arrival", "assoc", "site", "wfdisc"}) {
        SCOPED_TRACE(table);
        // With --epoch, times are shown as numbers, which can be compared with the REAL columns of
        // the export.
        const std::vector<std::string> shown =
            sqltest::lines(lgdb({"show", demo.db() + "." + table, "--format", "csv", "--epoch"}).out);
        const auto rows = file.rows("SELECT * FROM \"" + table + "\" ORDER BY rowid");
        // The shown lines start with the header, so row i of the table is compared with line i +
        // 1.
        ASSERT_EQ(rows.size() + 1, shown.size());
        EXPECT_EQ(file.text("SELECT group_concat(name, ',') FROM pragma_table_info('" + table + "')"),
                  shown[0] + "\n");
        for (size_t i = 0; i < rows.size(); i++) {
            const std::vector<std::string> cells = csv_cells(shown[i + 1]);
            ASSERT_EQ(cells.size(), rows[i].size()) << shown[i + 1];
            for (size_t c = 0; c < cells.size(); c++) {
                const File::Value &v = rows[i][c];
                // An empty cell must be a real NULL in the file and not an empty text. Numbers are
                // compared by value, so 5.0000 in the csv equals a stored 5.
                if (cells[c].empty())
                    EXPECT_TRUE(v.null) << "row " << i << " column " << c << ": " << v.text;
                else if (v.number)
                    EXPECT_EQ(v.x, std::stod(cells[c])) << "row " << i << " column " << c;
                else
                    EXPECT_EQ(v.text, cells[c]) << "row " << i << " column " << c;
            }
        }
    }
    // The schema's types, and the keys as indexes that the planner uses.
    EXPECT_EQ(file.text("SELECT name, type FROM pragma_table_info('origin') WHERE name IN ('time', 'orid', 'auth', "
                        "'jdate')"),
              "time|REAL\norid|INTEGER\njdate|INTEGER\nauth|TEXT\n");
    EXPECT_EQ(file.text("SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'origin' ORDER BY name"),
              "origin_alternate\norigin_primary\n");
    // The plan has to name the index, which shows that it covers orid and not merely that it
    // exists.
    EXPECT_NE(file.text("EXPLAIN QUERY PLAN SELECT * FROM origin WHERE orid = 3").find("origin_alternate"),
              std::string::npos);
    // SQLite compares texts byte for byte, so this finds the rows only if sta was stored without
    // padding.
    EXPECT_EQ(file.text("SELECT count(*) FROM arrival WHERE sta = 'ST06'"), "9\n");
}

TEST(LgdbExport, RefusesToOverwriteUnlessForced) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const std::string out = demo.dir().file("out.sqlite");
    // Not a SQLite file at all: refusal must depend on the file being there, whatever it holds.
    lgtest::write_file(out, "precious");
    const sqltest::Run refused = lgdb({"export", demo.db(), out, "--tables", "origin"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("give --force"), std::string::npos) << refused.err;
    EXPECT_EQ(lgtest::read_file(out), "precious");
    const sqltest::Run unknown = lgdb({"export", demo.db(), demo.dir().file("x.sqlite"), "--tables", "orign"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("did you mean origin"), std::string::npos) << unknown.err;
    struct stat st;
    // A misspelled table name is found before the output is made, so no file is left behind.
    EXPECT_NE(stat(demo.dir().file("x.sqlite").c_str(), &st), 0);

    const sqltest::Run forced = lgdb({"export", demo.db(), out, "--tables", "origin,site", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out, "origin: 12 records, 2 indexes\nsite: 20 records, 1 index\n");
    // Just the two tables listed, and the old content is gone.
    EXPECT_EQ(File(out).text("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"), "origin\nsite\n");
}

// Despite its name, gives the whole csv answer to any query, without the header: a count comes
// back as "122\n", other queries as full rows.
std::string count(const std::string &db, const std::string &sql) {
    return lgdb({"sql", db, sql, "--format", "csv", "--no-header"}).out;
}

TEST(LgdbImport, CsvRowsCheckedOneByOne) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const std::vector<std::string> shown =
        sqltest::lines(lgdb({"show", demo.db() + ".arrival", "--format", "csv", "--epoch", "--limit", "2"}).out);
    ASSERT_EQ(shown.size(), 3u);
    // The second record with its phase changed: its key is taken.
    std::vector<std::string> cells = csv_cells(shown[2]);
    // The cell to change is picked by position, so the position is checked first.
    ASSERT_EQ(csv_cells(shown[0])[7], "iphase");
    cells[7] = "Q";
    std::string changed;
    // Joined again without quotes, which works only while no cell holds a comma.
    for (size_t i = 0; i < cells.size(); i++) changed += (i ? "," : "") + cells[i];
    const std::string csv = demo.dir().file("arrivals.csv");
    lgtest::write_file(csv, shown[0] + "\n" +  // line 1
                                shown[1] + "\n" +  // line 2: present already
                                changed + "\n");   // line 3: a conflict
    const std::string more = demo.dir().file("more.csv");
    lgtest::write_file(more,
                       "sta,time,iphase,amp,chan\n"
                       "NEW1,1704067200.25,P,12.5,BHZ\n"    // line 2: added, its arid drawn
                       "NEW2,soon,P,1,BHZ\n"                // line 3: no time
                       "NEW3,1704067201,P,loud,BHZ\n"       // line 4: no number
                       "NEW4,1704067202\n"                  // line 5: too few values
                       "\"NEW5\",\"2024-01-01 00:00:03\",S,,BHZ\n"  // line 6: added, amp null
                       "NEW6,1704067204,P,1,BHZ_TOO_LONG_FOR_THE_FIELD\n");  // line 7: too wide

    const sqltest::Run first = lgdb({"import", demo.db() + ".arrival", csv});
    // A conflict alone makes the status 1. A row already present does not, as the import into a
    // new database below shows with status 0.
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out, "arrival: 0 added, 1 already present, 1 in conflict\n");
    EXPECT_NE(first.err.find("arrivals.csv line 3: conflict with record #1 of arrival"), std::string::npos)
        << first.err;

    const sqltest::Run second = lgdb({"import", demo.db() + ".arrival", more});
    EXPECT_EQ(second.status, 1);
    // Two added and four refused account for all six rows, so a bad row does not stop those after
    // it. The refused count is printed here but was absent above, where it was zero.
    EXPECT_EQ(second.out, "arrival: 2 added, 0 already present, 0 in conflict, 4 refused\n");
    for (const char *line : {"more.csv line 3: ", "more.csv line 4: ", "more.csv line 5: ", "more.csv line 7: "})
        EXPECT_NE(second.err.find(line), std::string::npos) << line << " in\n" << second.err;
    EXPECT_EQ(second.err.find("line 2:"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("line 6:"), std::string::npos) << second.err;
    // The demo has 120 arrivals, so new arids start at 121. The three rows refused between NEW1
    // and NEW5 use up no number. A time may be epoch seconds or a date text, and the empty amp
    // becomes null.
    EXPECT_EQ(count(demo.db(), "SELECT arid, sta, time, iphase, amp FROM arrival WHERE sta LIKE 'NEW%'"),
              "121,NEW1,2024-01-01 00:00:00.250,P,12.5\n122,NEW5,2024-01-01 00:00:03.000,S,\n");

    // A name that is no field: nothing is added, not even the good rows.
    const std::string bad = demo.dir().file("bad.csv");
    lgtest::write_file(bad, "sta,time,colour\nNEW7,1704067300,red\n");
    const sqltest::Run refused = lgdb({"import", demo.db() + ".arrival", bad});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no field colour in table arrival"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty());
    EXPECT_EQ(count(demo.db(), "SELECT count(*) FROM arrival"), "122\n");
}

TEST(LgdbImport, FromASqliteFile) {
    REQUIRE_SQL();
    lgtest::DemoCopy demo;
    const std::string out = demo.dir().file("origin.sqlite");
    ASSERT_EQ(lgdb({"export", demo.db(), out, "--tables", "origin"}).status, 0);
    {
        // The block closes the file, so the changes are complete before lgdb opens it.
        File file(out);
        file.exec("UPDATE origin SET lat = lat + 1 WHERE orid = 1");                         // a conflict
        // This insert succeeds only because the exported key indexes are not unique.
        file.exec("INSERT INTO origin SELECT * FROM origin WHERE orid = 2");                 // a repeat
        // orid is left out, hence NULL, and is to be drawn on import. The file now has 14 rows:
        // the 12 exported, the repeat and this one.
        file.exec("INSERT INTO origin (lat, lon, depth, time, auth) VALUES (5, 6, 7, 1704067200, 'new')");  // new
        file.exec("CREATE TABLE notes (text TEXT)");  // no table of the schema
    }
    // Into a new database: everything added as it was, the repeat once.
    const std::string fresh = demo.dir().file("fresh");
    const sqltest::Run into_new = lgdb({"import", fresh, out});
    // A table unknown to the schema is named on the error stream and passed over, without changing
    // the status.
    EXPECT_EQ(into_new.status, 0) << into_new.err;
    EXPECT_EQ(into_new.out, "origin: 13 added, 1 already present, 0 in conflict\n");
    EXPECT_NE(into_new.err.find("table notes is no table of database"), std::string::npos) << into_new.err;

    // Into the demo: only the new record is added.
    const sqltest::Run r = lgdb({"import", demo.db(), out});
    EXPECT_EQ(r.status, 1);
    // The 14 rows again: 11 unchanged ones and the repeat are present already, orid 1 with its new
    // lat is the conflict, and one is new. Its orid becomes 13, the next after the demo's 12.
    EXPECT_EQ(r.out, "origin: 1 added, 12 already present, 1 in conflict\n");
    EXPECT_NE(r.err.find("origin.sqlite table origin row 1: conflict with record #0 of origin"), std::string::npos)
        << r.err;
    EXPECT_EQ(count(demo.db(), "SELECT orid, lat, auth FROM origin WHERE orid > 12"), "13,5.0000,new\n");

    // A column that is no field refuses the file before anything is added.
    {
        File file(out);
        file.exec("ALTER TABLE origin ADD COLUMN colour TEXT");
        file.exec("INSERT INTO origin (lat, lon, depth, time, auth) VALUES (8, 9, 10, 1704067300, 'newer')");
    }
    const sqltest::Run refused = lgdb({"import", demo.db(), out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no field colour in table origin"), std::string::npos) << refused.err;
    // Still the 12 of the demo plus the one added before: the row with auth newer was good in
    // itself but did not get in.
    EXPECT_EQ(count(demo.db(), "SELECT count(*) FROM origin"), "13\n");
}

}  // namespace
