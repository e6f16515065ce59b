// Every reader of a record's fields reads a field's text alike: dbgetv on a
// record and through a view row, and the evaluator on both, give the value
// dbd2c gives and the same words for a text that is no value; records too
// wide to be read in one copy are still checked and guarded.
#include <unistd.h>

#include <cstring>
#include <string>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::take_messages;
using lgtest::write_file;

struct Case {
    const char *field;
    long disp, width;
    int type;
    const char *text;  // the field's whole width
};

// Fields of the reading table holding plain numbers, numbers only the full
// conversion reads, and texts that are no number.
const Case kCases[] = {
    {"value", 41, 8, dbREAL, "  3.5x  "},
    {"value", 41, 8, dbREAL, "  1.5e3 "},
    {"value", 41, 8, dbREAL, "  -0.250"},
    {"value", 41, 8, dbREAL, "        "},
    {"value", 41, 8, dbREAL, "\t   7.25"},
    {"time", 50, 17, dbTIME, "1.0e9            "},
    {"time", 50, 17, dbTIME, "      2011/01/31 "},
    {"time", 50, 17, dbTIME, "                -"},
    {"time", 50, 17, dbTIME, "      1296474900."},
    {"count", 23, 8, dbINTEGER, "   +12  "},
    {"count", 23, 8, dbINTEGER, "  42abc "},
    {"count", 23, 8, dbINTEGER, "     -31"},
    {"day", 32, 8, dbYEARDAY, " 2006347"},
};

// What one reader made of a field: its status, the value as text, and
// what it registered.
struct Reading {
    bool ok = false;
    std::string value;
    std::string log;
};

// A variable of the representation a number of type is read into.
struct Number {
    explicit Number(int t) : type(t) {}
    void *variable() { return type == dbREAL || type == dbTIME ? static_cast<void *>(&d) : &i; }
    // Exact, to the last bit of a double.
    std::string shown() const {
        char text[64];
        if (type == dbREAL || type == dbTIME)
            std::snprintf(text, sizeof text, "%a", d);
        else
            std::snprintf(text, sizeof text, "%ld", i);
        return text;
    }
    int type;
    double d = 0;
    long i = 0;
};

class FieldReaders : public accesstest::AccessTest {
  protected:
    Reading by_dbgetv(Dbptr record, const Case &c) {
        Number n(c.type);
        Reading r;
        r.ok = dbgetv(record, nullptr, c.field, n.variable(), nullptr) == 0;
        r.value = n.shown();
        r.log = take_messages();
        return r;
    }
    Reading by_evaluator(Dbptr record, const Case &c) {
        Expression *tree = nullptr;
        Dbptr table = record;
        table.record = dbALL;
        EXPECT_NE(dbex_compile(table, const_cast<char *>(c.field), &tree, c.type), dbINVALID) << take_messages();
        Number n(c.type);
        Reading r;
        r.ok = dbex_eval(record, tree, 0, n.variable()) != dbINVALID;
        if (r.ok) r.value = n.shown();
        r.log = take_messages();
        dbex_free(tree);
        return r;
    }
};

TEST_F(FieldReaders, RecordsAndViewRowsReadAsTheConversionReads) {
    std::string file;
    for (const Case &c : kCases) {
        std::string r = reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0);
        r.replace(static_cast<size_t>(c.disp), static_cast<size_t>(c.width), c.text);
        file += r;
    }
    write_file(table_file("reading"), file);
    write_file(table_file("plain"), accesstest::plain_record("PPP", 2));
    Dbptr db = open("r+");
    Dbptr view = table(db, "both");
    for (long n = 0; n < static_cast<long>(std::size(kCases)); n++) {
        const Dbptr row[2] = {{db.database, table(db, "reading").table, dbALL, n},
                              {db.database, table(db, "plain").table, dbALL, 0}};
        ASSERT_EQ(dbadd(view, const_cast<char *>(reinterpret_cast<const char *>(row))), n) << take_messages();
    }
    for (long n = 0; n < static_cast<long>(std::size(kCases)); n++) {
        const Case &c = kCases[n];
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
        Dbvalue expected{};
        std::string text = c.text;
        const bool converts = dbd2c(text.data(), static_cast<int>(c.width), &expected, c.type) == 0;
        Number as_converted(c.type);
        as_converted.d = expected.d;
        as_converted.i = expected.i;
        const std::string value = as_converted.shown();
        take_messages();
        for (Dbptr record : {this->record(db, "reading", n), with_record(view, n)}) {
            const std::string table_name = record.table == view.table ? "both" : "reading";
            SCOPED_TRACE(table_name);
            const Reading got = by_dbgetv(record, c);
            EXPECT_EQ(got.ok, converts);
            // A real that is no number is left as the conversion left it.
            EXPECT_EQ(got.value, value);
            const std::string failed = "failed to read field " + std::string(c.field) + " at record #" +
                                       std::to_string(n) + " in table " + table_name;
            if (converts) {
                EXPECT_EQ(got.log, "");
            } else {
                EXPECT_EQ(got.log.rfind(failed, 0), 0u) << got.log;
            }

            const Reading evaluated = by_evaluator(record, c);
            EXPECT_EQ(evaluated.ok, converts);
            if (converts) {
                EXPECT_EQ(evaluated.value, value);
            }
            EXPECT_EQ(evaluated.log, got.log) << "the evaluator's words are dbgetv's";
        }
    }
}

// notes records are 1108 bytes long, more than a read copies at once.
std::string note(const char *sta, const std::string &text) {
    char head[8];
    std::snprintf(head, sizeof head, "%-6s ", sta);
    return head + text + std::string(1100 - text.size(), ' ') + "\n";
}

TEST_F(FieldReaders, AWideRecordIsCheckedForItsSeparator) {
    std::string broken = note("BBB", "two");
    broken.back() = 'x';
    write_file(table_file("notes"), note("AAK", "one") + broken + note("CCC", "three"));
    Dbptr db = open("r");
    for (long n : {0L, 2L}) {
        char sta[7], wide[1101];
        EXPECT_EQ(dbgetv(record(db, "notes", n), nullptr, "sta", sta, "wide", wide, nullptr), 0) << take_messages();
        EXPECT_STREQ(wide, n == 0 ? "one" : "three");
    }
    char sta[7] = "keep";
    EXPECT_EQ(dbgetv(record(db, "notes", 1), nullptr, "sta", sta, nullptr), dbINVALID);
    EXPECT_STREQ(sta, "keep");
    const std::string log = take_messages();
    EXPECT_EQ(log.rfind("record #1 of table notes in database " + dir.file("db") + " ends in byte 0x78", 0), 0u)
        << log;
}

TEST_F(FieldReaders, AWideRecordThatLeftItsFileFailsTheRead) {
    std::string file;
    for (int i = 0; i < 12; i++) file += note("AAK", "text " + std::to_string(i));
    write_file(table_file("notes"), file);
    Dbptr db = open("r");
    long count = 0;
    ASSERT_EQ(dbquery(table(db, "notes"), dbRECORD_COUNT, &count), 12);
    // Four records end within the second page: records from 8 on start
    // beyond the last page the file keeps.
    ASSERT_EQ(truncate(table_file("notes").c_str(), 4 * 1108), 0);
    char wide[1101] = "keep";
    EXPECT_EQ(dbgetv(record(db, "notes", 10), nullptr, "wide", wide, nullptr), dbINVALID);
    EXPECT_STREQ(wide, "keep");
    const std::string log = take_messages();
    EXPECT_EQ(log.rfind("table notes in database " + dir.file("db") +
                            " has shrunk unexpectedly: failed to read record #10",
                        0),
              0u)
        << log;
    EXPECT_EQ(dbgetv(record(db, "notes", 3), nullptr, "wide", wide, nullptr), 0) << take_messages();
    EXPECT_STREQ(wide, "text 3");
}

}  // namespace
