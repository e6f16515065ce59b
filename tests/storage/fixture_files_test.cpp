// Tables written by another program, read through the css3.0 schema: every
// field of every record comes back as the file holds it, and writing a
// record's own values back leaves the file as it was.
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "access_fixture.h"

namespace {

using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

// The date texts the files hold in time fields, with the times they name.
double utc(int year, int month, int day, int hour, int minute, int second) {
    // Zeroed first so that the members not set below have a defined value for timegm.
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so March 2014 becomes 114 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm reads the fields as UTC whatever the time zone of the process; mktime would shift the
    // result by the local offset. 2014-03-03 11:07:06 gives 1393844826, the number the writing
    // tests expect in the file.
    return static_cast<double>(timegm(&t));
}

// Built on the first call and kept. The keys carry no padding, so a field's text must be stripped
// of blanks on both sides before it is looked up.
const std::map<std::string, double> &date_texts() {
    static const std::map<std::string, double> texts = {
        {"2014-03-03T110706", utc(2014, 3, 3, 11, 7, 6)},
        {"2011/01/31", utc(2011, 1, 31, 0, 0, 0)},
    };
    return texts;
}

// Leading blanks stay, and a text of nothing but blanks becomes empty.
std::string without_trailing_blanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// One field as the library gives it, typed and raw.
struct FieldValue {
    std::string name;
    int type = 0;
    std::string raw;     // exactly the field's width
    std::string text;    // dbSTRING
    // Both types share this member because dbgetv is given the address of a long for either.
    // Members that don't belong to the type keep their defaults.
    long integer = 0;    // dbINTEGER, dbYEARDAY
    double real = 0;     // dbREAL, dbTIME
};

// Works on copies of the data files in the temporary directory, so the tests that write leave the
// source tree alone. open_database keeps each pointer it opens in opened_, and TearDown closes
// them.
class FixtureFiles : public accesstest::AccessTest {
  protected:
    void SetUp() override {
        AccessTest::SetUp();
        // Has to be in place before the first dbopen, which needs to find the css3.0 schema. It
        // lasts until the fixture object is destroyed, so it still holds while TearDown closes the
        // databases.
        schema_dir_.emplace("SCHEMA_DIR", lgtest::source_path("schemas"));
        // copy_file without options fails if the target exists, so the directory must not hold
        // these names yet.
        for (const auto &entry : std::filesystem::directory_iterator(lgtest::source_path("tests/data/css")))
            if (entry.path().filename() != "README.md")
                std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
        // The descriptor for the database "default": its one line names the schema its tables are
        // read with.
        write_file(dir.file("default"), "css3.0\n");
    }
    void TearDown() override {
        // The databases are closed before the base class takes down what they were opened on.
        for (Dbptr db : opened_) dbclose(db);
        AccessTest::TearDown();
    }

    Dbptr open_database(const std::string &name, const char *mode) {
        Dbptr db;
        std::string path = dir.file(name);
        // EXPECT and not ASSERT, since an ASSERT can't be used in a function that returns a value.
        // A failed open is therefore recorded and the pointer still goes into opened_.
        EXPECT_EQ(dbopen(path.data(), const_cast<char *>(mode), &db), 0) << take_messages();
        opened_.push_back(db);
        return db;
    }

    // Every field of record r, read with dbget (raw) and dbgetv (typed).
    std::vector<FieldValue> read_record(Dbptr r) {
        Tbl *names = nullptr;
        Dbptr t = r;
        // The field list is asked of the table, so the record number is taken out of a copy; r
        // keeps its own for the reads below.
        t.record = dbALL;
        EXPECT_EQ(dbquery(t, dbTABLE_FIELDS, &names), 0);
        std::vector<FieldValue> out;
        for (long i = 0; i < maxtbl(names); i++) {
            FieldValue v;
            v.name = static_cast<char *>(gettbl(names, i));
            // Looked up from the record pointer, so f names this field in this record and dbget
            // returns its bytes alone.
            Dbptr f = dblookup(r, nullptr, nullptr, const_cast<char *>(v.name.c_str()), nullptr);
            long type = 0, size = 0;
            dbquery(f, dbFIELD_TYPE, &type);
            dbquery(f, dbFIELD_SIZE, &size);
            v.type = static_cast<int>(type);
            // One more than the width, for the terminating null.
            std::vector<char> raw(static_cast<size_t>(size) + 1);
            EXPECT_EQ(dbget(f, raw.data()), 0) << v.name;
            // Taken by width and not up to a null, so the padding blanks stay and the file's line
            // can be rebuilt from the pieces.
            v.raw.assign(raw.data(), static_cast<size_t>(size));
            std::vector<char> text(static_cast<size_t>(size) + 1);
            // dbgetv takes untyped pointers, so the type picked here must match what it stores:
            // characters for a string, a long for an integer or year-day, a double for the rest.
            // An unexpected type also lands on the double; read_table reports it later.
            void *variable = v.type == dbSTRING                             ? static_cast<void *>(text.data())
                             : v.type == dbINTEGER || v.type == dbYEARDAY ? static_cast<void *>(&v.integer)
                                                                          : static_cast<void *>(&v.real);
            EXPECT_EQ(dbgetv(r, nullptr, v.name.c_str(), variable, nullptr), 0) << v.name << ": " << take_messages();
            // For types other than dbSTRING the buffer is still all zeros, and text becomes empty.
            v.text = text.data();
            out.push_back(v);
        }
        return out;
    }

    // Reads every record of table in db and checks each field against its
    // text in the file: the raw fields with their separators make up the
    // file's line, and each typed value is what the text says.
    std::vector<std::vector<FieldValue>> read_table(Dbptr db, const char *name, long expected_count,
                                                    const std::string &file) {
        Dbptr t = table(db, name);
        long count = -1;
        // A wrong count is recorded but doesn't stop the reading: the loop below goes by the count
        // the library gave.
        EXPECT_EQ(dbquery(t, dbRECORD_COUNT, &count), expected_count) << name;
        const std::string lines = read_file(dir.file(file));
        std::vector<std::vector<FieldValue>> records;
        for (long n = 0; n < count; n++) {
            std::vector<FieldValue> fields = read_record(with_record(t, n));
            std::string line;
            for (const FieldValue &v : fields) {
                // One blank goes between fields and none before the first, which is known by the
                // line still being empty.
                line += (line.empty() ? "" : " ") + v.raw;
                const std::string where = std::string(name) + " #" + std::to_string(n) + " " + v.name;
                const std::string shown = without_trailing_blanks(v.raw);
                switch (v.type) {
                case dbSTRING:
                    // The typed string comes without its trailing padding, while blanks at the
                    // front would count as part of it.
                    EXPECT_EQ(v.text, shown) << where;
                    break;
                case dbINTEGER:
                case dbYEARDAY:
                    // Base 10 is given so that leading zeros don't turn a number into an octal
                    // one.
                    EXPECT_EQ(v.integer, std::strtol(v.raw.c_str(), nullptr, 10)) << where;
                    break;
                case dbREAL: {
                    char *end = nullptr;
                    const double d = std::strtod(v.raw.c_str(), &end);
                    // Nothing but blanks may follow the number; otherwise strtod stopped early and
                    // the comparison below would check only part of the text.
                    EXPECT_EQ(without_trailing_blanks(end), "") << where;
                    // Exact equality is meant: the same decimal text has to give the same double
                    // on both sides.
                    EXPECT_EQ(v.real, d) << where;
                    break;
                }
                case dbTIME: {
                    char *end = nullptr;
                    const double d = std::strtod(v.raw.c_str(), &end);
                    // A time is either a number or a date text. For "2014-03-03T110706" strtod
                    // takes 2014 and stops at the hyphen, so the rest isn't blank and the date
                    // branch is taken. The first condition covers text in which no number was
                    // found.
                    if (end != v.raw.c_str() && without_trailing_blanks(end).empty()) {
                        EXPECT_EQ(v.real, d) << where;
                    } else {
                        std::string date = shown;
                        // The text may be padded on the left as well, as "2011/01/31" is shorter
                        // than the 17 characters of the longer form.
                        date.erase(0, date.find_first_not_of(' '));
                        auto known = date_texts().find(date);
                        // A date text that isn't in the map fails instead of being skipped, so new
                        // data files need their dates added there.
                        if (known == date_texts().end())
                            ADD_FAILURE() << where << ": an unexpected date text " << v.raw;
                        else
                            EXPECT_EQ(v.real, known->second) << where;
                    }
                    break;
                }
                default:
                    ADD_FAILURE() << where << ": type " << v.type;
                }
            }
            line += "\n";
            // Records have a fixed length, newline included, so record n starts at n times the
            // length of the rebuilt line. A field with a wrong width shifts that offset and shows
            // up here too.
            EXPECT_EQ(line, lines.substr(static_cast<size_t>(n) * line.size(), line.size())) << name << " #" << n;
            records.push_back(fields);
        }
        // Reading must not have logged anything, not even for values that came out right.
        EXPECT_EQ(take_messages(), "");
        return records;
    }

    // Returns a reference into the record, valid as long as the record is. For an unknown name the
    // failure is recorded and an empty value returned, so the caller's comparison fails as well
    // instead of reading past the end.
    static const FieldValue &field(const std::vector<FieldValue> &record, const char *name) {
        for (const FieldValue &v : record)
            if (v.name == name) return v;
        static FieldValue none;
        ADD_FAILURE() << "no field " << name;
        return none;
    }

    // Optional because the variable is set in SetUp and not when the fixture is constructed.
    std::optional<lgtest::ScopedEnv> schema_dir_;
    std::vector<Dbptr> opened_;
};

TEST_F(FixtureFiles, StationTablesReadAsTheFilesHoldThem) {
    Dbptr db = open_database("default", "r");
    const auto sites = read_table(db, "site", 5, "default.site");
    read_table(db, "sitechan", 30, "default.sitechan");
    const auto affiliations = read_table(db, "affiliation", 5, "default.affiliation");
    const auto remarks = read_table(db, "remark", 3, "default.remark");

    struct Site {
        const char *sta;
        long ondate, offdate;
        double lat, lon, elev;
        const char *staname;
    };
    const Site expected[] = {
        {"FUR", 2006350, -1, 48.1629, 11.2752, 0.5650, "Fuerstenfeldbruck, Bavaria, GR-Net"},
        {"WET", 2007033, -1, 49.1440, 12.8782, 0.6130, "Wettzell, Bavaria, GR-Net"},
        {"RJOB", 2001135, 2006346, 47.7372, 12.7957, 0.8600, "Jochberg, Bavaria, BW-Net"},
        {"RJOB", 2006347, 2007351, 47.7372, 12.7957, 0.8600, "Jochberg, Bavaria, BW-Net"},
        {"RJOB", 2007351, -1, 47.7372, 12.7957, 0.8600, "Jochberg, Bavaria, BW-Net"},
    };
    // An ASSERT, since the loop indexes both arrays with the same number.
    ASSERT_EQ(sites.size(), std::size(expected));
    for (size_t i = 0; i < sites.size(); i++) {
        EXPECT_EQ(field(sites[i], "sta").text, expected[i].sta) << i;
        EXPECT_EQ(field(sites[i], "ondate").integer, expected[i].ondate) << i;
        EXPECT_EQ(field(sites[i], "offdate").integer, expected[i].offdate) << i;
        EXPECT_DOUBLE_EQ(field(sites[i], "lat").real, expected[i].lat) << i;
        EXPECT_DOUBLE_EQ(field(sites[i], "lon").real, expected[i].lon) << i;
        EXPECT_DOUBLE_EQ(field(sites[i], "elev").real, expected[i].elev) << i;
        EXPECT_EQ(field(sites[i], "staname").text, expected[i].staname) << i;
        EXPECT_EQ(field(sites[i], "statype").text, "-") << i;
        // The file holds this one as a date text; the typed value is the time it names.
        EXPECT_EQ(field(sites[i], "lddate").real, utc(2014, 3, 3, 11, 7, 6)) << i;
    }
    EXPECT_EQ(field(affiliations[2], "net").text, "BW");
    EXPECT_EQ(field(remarks[2], "commid").integer, 2);
    EXPECT_EQ(field(remarks[2], "remark").text, "Comment 3");
}

TEST_F(FixtureFiles, WaveformDescriptorsOfTwoDatabasesNamedAfterTheirFiles) {
    // No table file is named to the library: the database name plus ".wfdisc" leads to it, and
    // both databases have to give the same values.
    for (const char *name : {"test_css", "test_css_2"}) {
        Dbptr db = open_database(name, "r");
        const auto wfdiscs = read_table(db, "wfdisc", 6, std::string(name) + ".wfdisc");
        ASSERT_EQ(wfdiscs.size(), 6u) << name;
        // 19200 is 4800 samples of four bytes, and the 38400 of record 5 is twice that.
        EXPECT_EQ(field(wfdiscs[1], "foff").integer, 19200) << name;
        EXPECT_EQ(field(wfdiscs[1], "nsamp").integer, 4800) << name;
        EXPECT_EQ(field(wfdiscs[1], "chan").text, "HHE") << name;
        EXPECT_EQ(field(wfdiscs[1], "time").real, 1296474900.0) << name;
        // The last sample lies 4799 intervals after the first: 4799 / 80 = 59.9875 seconds, which
        // the file gives as 59.988.
        EXPECT_EQ(field(wfdiscs[1], "endtime").real, 1296474959.988) << name;
        EXPECT_EQ(field(wfdiscs[1], "samprate").real, 80.0) << name;
        // A year-day is the year times 1000 plus the day of the year, so 2011031 is 31 January
        // 2011, the day the time above falls on.
        EXPECT_EQ(field(wfdiscs[1], "jdate").integer, 2011031) << name;
        EXPECT_EQ(field(wfdiscs[4], "datatype").text, "i4") << name;
        EXPECT_EQ(field(wfdiscs[5], "foff").integer, 38400) << name;
        EXPECT_EQ(field(wfdiscs[5], "lddate").real, utc(2011, 1, 31, 0, 0, 0)) << name;
    }
}

TEST_F(FixtureFiles, WritingSiteRecordsOwnValuesBackChangesOnlyTheLoadDateTexts) {
    Dbptr db = open_database("default", "r+");
    const std::string before = read_file(dir.file("default.site"));
    Dbptr site = table(db, "site");
    for (long n = 0; n < 5; n++) {
        Dbptr r = with_record(site, n);
        // Each buffer has room for the field's width and a null: 6 characters and one more for
        // sta, 50 and one more for staname.
        char sta[7], staname[51], statype[5], refsta[7];
        long ondate, offdate;
        double lat, lon, elev, dnorth, deast, lddate;
        // The list is pairs of name and address ended by a null pointer. The compiler can't check
        // the types behind the names, so year-days need a long and the numbers a double. dbputv
        // below takes the values themselves in the same types.
        ASSERT_EQ(dbgetv(r, nullptr, "sta", sta, "ondate", &ondate, "offdate", &offdate, "lat", &lat, "lon", &lon,
                         "elev", &elev, "staname", staname, "statype", statype, "refsta", refsta, "dnorth", &dnorth,
                         "deast", &deast, "lddate", &lddate, nullptr),
                  0)
            << take_messages();
        // The load-date last, as read: the stamp of the call would
        // otherwise replace it.
        ASSERT_EQ(dbputv(r, nullptr, "sta", sta, "ondate", ondate, "offdate", offdate, "lat", lat, "lon", lon,
                         "elev", elev, "staname", staname, "statype", statype, "refsta", refsta, "dnorth", dnorth,
                         "deast", deast, "lddate", lddate, nullptr),
                  0)
            << take_messages();
    }
    // Every byte is as it was but the load-dates: the file holds them as
    // date texts, and a time is written back as the number of seconds.
    std::string after = read_file(dir.file("default.site"));
    // The slices below rest on equal sizes; a difference would make them compare the wrong bytes.
    ASSERT_EQ(after.size(), before.size());
    // The load-date is the last field: 17 characters and the newline make 18 bytes. The blank that
    // separates it from the field before belongs to the part that must not change.
    const size_t record_size = before.size() / 5, lddate_at = record_size - 18;
    for (size_t n = 0; n < 5; n++) {
        EXPECT_EQ(after.substr(n * record_size, lddate_at), before.substr(n * record_size, lddate_at)) << n;
        // The number takes 16 characters and is padded on the left to 17, hence the blank in
        // front. It is the same moment as the date text it replaces.
        EXPECT_EQ(after.substr(n * record_size + lddate_at, 18), " 1393844826.00000\n") << n;
    }
    EXPECT_EQ(take_messages(), "");
}

TEST_F(FixtureFiles, WritingOwnValuesFieldByFieldChangesOnlyTheLoadDates) {
    Dbptr db = open_database("default", "r+");
    for (const char *name : {"sitechan", "affiliation", "remark"}) {
        const std::string file = std::string("default.") + name;
        const std::string before = read_file(dir.file(file));
        Dbptr t = table(db, name);
        long count = 0;
        dbquery(t, dbRECORD_COUNT, &count);
        for (long n = 0; n < count; n++) {
            Dbptr r = with_record(t, n);
            // The record is read once, before the first write, so the load-date in the list is the
            // one the file held and not a stamp left by an earlier pass of this loop.
            for (const FieldValue &v : read_record(r)) {
                const char *f = v.name.c_str();
                // A variadic call passes whatever type it is given, so each kind of field needs
                // its own call: a string pointer, a long or a double.
                int rc = v.type == dbSTRING                             ? dbputv(r, nullptr, f, v.text.c_str(), nullptr)
                         : v.type == dbINTEGER || v.type == dbYEARDAY ? dbputv(r, nullptr, f, v.integer, nullptr)
                                                                      : dbputv(r, nullptr, f, v.real, nullptr);
                ASSERT_EQ(rc, 0) << name << " " << f << ": " << take_messages();
            }
            // Each call stamped the record; the last wrote its own load-date back.
        }
        const std::string after = read_file(dir.file(file));
        ASSERT_EQ(after.size(), before.size()) << name;
        // The count must not be 0 here, as it divides the file size; the three tables hold 30, 5
        // and 3 records.
        const size_t record_size = before.size() / static_cast<size_t>(count), lddate_at = record_size - 18;
        for (size_t n = 0; n < static_cast<size_t>(count); n++) {
            EXPECT_EQ(after.substr(n * record_size, lddate_at), before.substr(n * record_size, lddate_at))
                << name << " #" << n;
            EXPECT_EQ(after.substr(n * record_size + lddate_at, 18), " 1393844826.00000\n") << name << " #" << n;
        }
    }
}

}  // namespace
