// The schema, records and reference reads of the dbread_columns tests
// (contracts in columns_fixture.h).
#include "columns_fixture.h"

#include <cstdio>
#include <cstring>

namespace columnstest {

// Several names occur in more than one relation (sta and arid in arrival and assoc, orid in assoc
// and origin, time in arrival and origin), so a join of them has fields that a plain name alone
// does not tell apart. The nulls of value and amp differ, so -1.000 is null in one and an ordinary
// number in the other.
const char *const kSchema = R"(Schema cols
	Description ( "columns read whole" )
	;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute note String ( 1100 ) Format ( "%-1100s" ) Null ( "-" ) ;
Attribute n Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute day YearDay ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute value Real ( 10 ) Format ( "%10.3f" ) Null ( "-999.000" ) ;
Attribute amp Real ( 10 ) Format ( "%10.3f" ) Null ( "-1.000" ) ;
Attribute time Time ( 17 ) Format ( "%17.5f" ) Null ( "-9999999999.99900" ) ;
Attribute arid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute orid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute ref Dbptr ( 32 ) ;
Attribute raw Bint ( 4 ) ;
Relation reading Fields ( sta n day value amp time ) ;
Relation memo Fields ( sta note ) ;
Relation link Fields ( sta ref ) ;
Relation binary Fields ( sta raw ) ;
Relation pipes Fields ( sta n ) Separator ( "|" ";" ) ;
Relation arrival Fields ( sta time arid amp ) Primary ( sta time ) Alternate ( arid ) ;
Relation assoc Fields ( arid orid sta ) Primary ( arid orid ) ;
Relation origin Fields ( orid time n ) Primary ( time ) Alternate ( orid ) ;
)";

std::string reading_row(const std::string &sta, const std::string &n, const std::string &day,
                        const std::string &value, const std::string &amp, const std::string &time) {
    char text[128];
    const int size = std::snprintf(text, sizeof text, "%-6s %8s %8s %10s %10s %17s\n", sta.c_str(), n.c_str(),
                                   day.c_str(), value.c_str(), amp.c_str(), time.c_str());
    // The widths are minimums, so a longer text widens the row instead of being cut. The fields
    // take 6 + 8 + 8 + 10 + 10 + 17 = 59 bytes, five blanks and the newline make 65; a sta of
    // seven letters would give 66 and fail here.
    EXPECT_EQ(size, kReadingSize) << "a reading row of fields wider than their own";
    return std::string(text, static_cast<size_t>(size));
}

// Numbers are first written with the decimals of the schema's formats, 1.5 as "1.500", and the
// overload for texts then pads them to their widths.
std::string reading_row(const char *sta, long n, long day, double value, double amp, double time) {
    char f[4][32];
    std::snprintf(f[0], sizeof f[0], "%.3f", value);
    std::snprintf(f[1], sizeof f[1], "%.3f", amp);
    std::snprintf(f[2], sizeof f[2], "%.5f", time);
    std::snprintf(f[3], sizeof f[3], "%ld", day);
    return reading_row(sta, std::to_string(n), f[3], f[0], f[1], f[2]);
}

// Year-days are read as integers and times as reals. Any other type, the Dbptr and Bint fields
// included, falls to dbSTRING.
int kind_of(Dbptr db, const std::string &name) {
    Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    switch (dbquery(f, dbFIELD_TYPE, nullptr)) {
    case dbINTEGER:
    case dbYEARDAY: return dbINTEGER;
    case dbREAL:
    case dbTIME: return dbREAL;
    default: return dbSTRING;
    }
}

std::vector<Column> read_columns(Dbptr db, long first, long count, const std::vector<std::string> &names,
                                 int *status) {
    std::vector<Column> columns(names.size());
    std::vector<Dbcolumn> asked(names.size());
    // One element more than the range, to hold the mark checked after the read. A negative count
    // is taken as 0 here but passed on unchanged, so a test can see what status it gets.
    const size_t room = static_cast<size_t>(count > 0 ? count : 0) + 1;
    for (size_t k = 0; k < names.size(); k++) {
        // Both vectors have their full length before the loop. The entries of `asked` point into
        // the columns' names and arrays, so neither may grow or be reassigned before
        // dbread_columns returns.
        Column &c = columns[k];
        c.name = names[k];
        c.kind = kind_of(db, c.name);
        Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(c.name.c_str()), nullptr);
        // Room for the terminating zero is included: sta, of size 6, takes 7 bytes a value.
        // Numeric columns pass 0.
        c.size = c.kind == dbSTRING ? dbquery(f, dbFIELD_SIZE, nullptr) + 1 : 0;
        void *values = nullptr;
        if (c.kind == dbINTEGER) {
            c.ints.assign(room, 77);
            values = c.ints.data();
        } else if (c.kind == dbREAL) {
            c.reals.assign(room, 77.0);
            values = c.reals.data();
        } else {
            c.texts.assign(room * static_cast<size_t>(c.size > 0 ? c.size : 1), '#');
            values = c.texts.data();
        }
        // 7 is neither 0 nor 1, so a flag written as either past the range shows up against it.
        c.nulls.assign(room, 7);
        asked[k] = Dbcolumn{c.name.c_str(), c.kind, c.size, values, c.nulls.data()};
    }
    *status = dbread_columns(db, first, count, static_cast<long>(asked.size()), asked.data());
    if (*status == 0) {
        // Nothing written past the range.
        for (const Column &c : columns) {
            // The index just past the range: with a count of 3, room is 4 and element 3 must still
            // hold its mark. For texts that is the first byte of the spare value, byte 21 for sta.
            const size_t end = room - 1;
            EXPECT_EQ(c.nulls[end], 7) << c.name << ": a flag written past the range";
            if (c.kind == dbINTEGER) {
                EXPECT_EQ(c.ints[end], 77) << c.name << ": written past the range";
            } else if (c.kind == dbREAL) {
                EXPECT_EQ(c.reals[end], 77.0) << c.name << ": written past the range";
            } else {
                EXPECT_EQ(c.texts[end * static_cast<size_t>(c.size)], '#') << c.name << ": written past the range";
            }
        }
    }
    return columns;
}

namespace {

// Inner blanks stay and a text of blanks alone becomes empty. For "  ab " the first and last
// non-blank are at 2 and 3, so two characters are taken from 2.
std::string trimmed(const char *s) {
    std::string t = s;
    const auto a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// The field's text at record (or the null record), blanks at both ends
// left out, as dbget gives it.
std::string field_text(Dbptr db, const std::string &name, long record) {
    Dbptr f = dblookup(db, nullptr, nullptr, const_cast<char *>(name.c_str()), nullptr);
    f.record = record;
    std::vector<char> buf(static_cast<size_t>(dbquery(f, dbFIELD_SIZE, nullptr)) + 1, '\0');
    // A failed read returns a text with the library's messages, so that a comparison which fails
    // because of it also shows why.
    if (dbget(f, buf.data()) != 0) return "(no text: " + take_messages() + ")";
    return trimmed(buf.data());
}

}  // namespace

// The ASSERTs need a void function and leave only this one: the caller goes on after a failure
// unless it checks for it.
void expect_like_dbgetv(Dbptr db, long first, long count, const std::vector<std::string> &names,
                        const std::string &what) {
    int status = 0;
    const std::vector<Column> columns = read_columns(db, first, count, names, &status);
    ASSERT_EQ(status, 0) << what << ": " << take_messages();
    for (const Column &c : columns) {
        // The null record gives the text that stands for null in this field, whatever its type, so
        // one comparison of texts serves all the flags below.
        const std::string null = field_text(db, c.name, dbNULL);
        for (long i = 0; i < count; i++) {
            Dbptr row = db;
            row.record = first + i;
            const std::string where = what + ": " + c.name + " of record #" + std::to_string(first + i);
            char *name = const_cast<char *>(c.name.c_str());
            if (c.kind == dbINTEGER) {
                long v = 0;
                ASSERT_EQ(dbgetv(row, nullptr, name, &v, nullptr), 0) << where << ": " << take_messages();
                EXPECT_EQ(c.ints[static_cast<size_t>(i)], v) << where;
            } else if (c.kind == dbREAL) {
                double v = 0;
                ASSERT_EQ(dbgetv(row, nullptr, name, &v, nullptr), 0) << where << ": " << take_messages();
                const double got = c.reals[static_cast<size_t>(i)];
                // Compared bit by bit: 0.0 and -0.0 count as different, and equal NaNs as the
                // same, neither of which == would do.
                EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << where << ": " << got << " and " << v;
            } else if (dbquery(dblookup(db, nullptr, nullptr, name, nullptr), dbFIELD_TYPE, nullptr) == dbSTRING) {
                std::vector<char> v(static_cast<size_t>(c.size), '\0');
                ASSERT_EQ(dbgetv(row, nullptr, name, v.data(), nullptr), 0) << where << ": " << take_messages();
                EXPECT_EQ(c.text(i), std::string(v.data())) << where;
            }
            // For amp a text of "-1.000" must set the flag, while the same text in value must not,
            // as its null is "-999.000".
            EXPECT_EQ(c.null(i), field_text(db, c.name, first + i) == null) << where;
        }
    }
}

std::vector<std::string> table_field_names(Dbptr table) {
    // The Dbptr is a copy, so the caller's own position stays as it was.
    table.field = table.record = dbALL;
    Tbl *fields = nullptr;
    std::vector<std::string> out;
    if (dbquery(table, dbTABLE_FIELDS, &fields) != 0) return out;
    // The names are copied into strings, so the result does not depend on the library's table.
    for (long i = 0; i < maxtbl(fields); i++) out.emplace_back(static_cast<char *>(gettbl(fields, i)));
    return out;
}

std::vector<std::string> view_field_names(Dbptr view) {
    std::vector<std::string> out = table_field_names(view);
    Tbl *tables = nullptr;
    // When the tables cannot be had, the plain names are still returned.
    if (dbquery(view, dbVIEW_TABLES, &tables) != 0) return out;
    for (long i = 0; i < maxtbl(tables); i++) {
        const std::string name = static_cast<char *>(gettbl(tables, i));
        Dbptr t = dblookup(view, nullptr, const_cast<char *>(name.c_str()), nullptr, nullptr);
        // A join of arrival and assoc adds both arrival.arid and assoc.arid after the plain names.
        for (const std::string &f : table_field_names(t)) out.push_back(name + "." + f);
    }
    return out;
}

long count_of(Dbptr db) {
    // A position on one record or field is widened to the whole table or view, in a copy, before
    // counting.
    db.field = db.record = dbALL;
    return dbquery(db, dbRECORD_COUNT, nullptr);
}

void ColumnsTest::SetUp() {
    // The guards are made here and last until the fixture is destroyed, after TearDown, so the
    // databases are opened and closed under the same environment.
    locks_.emplace("DBLOCKS", std::nullopt);
    schema_dir_.emplace("SCHEMA_DIR", std::nullopt);
    schema_default_.emplace("SCHEMA_DEFAULT", std::nullopt);
    nothreads_.emplace("DBNOTHREADS", std::nullopt);
    elog_clear_register(0);
}

void ColumnsTest::TearDown() {
    // Closed here, while the directory with their files still exists; dir is destroyed only with
    // the fixture.
    for (Dbptr db : opened_) dbclose(db);
    opened_.clear();
    elog_clear_register(0);
}

Dbptr ColumnsTest::open(const std::vector<std::pair<std::string, std::string>> &tables) {
    // The schema lies beside the descriptor, whose one line names it, and each table's file is the
    // descriptor's name with the table's added, as db.arrival. A second open in the same test uses
    // the same paths.
    lgtest::write_file(dir.file("cols"), kSchema);
    lgtest::write_file(dir.file("db"), "cols\n");
    for (const auto &[name, text] : tables) lgtest::write_file(table_file(name), text);
    std::string path = dir.file("db");
    Dbptr db{};
    const int status = dbopen(path.data(), const_cast<char *>("r"), &db);
    EXPECT_EQ(status, 0) << take_messages();
    // Only a database that did open is kept for TearDown to close. A failure is recorded but does
    // not stop the test, which gets db back all the same.
    if (status == 0) opened_.push_back(db);
    return db;
}

}  // namespace columnstest
