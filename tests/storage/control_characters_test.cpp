// Text with control characters is refused by every write path, naming the
// field, and the table is left as it was; tab is text, and pointer and
// binary fields hold bytes.
#include <cstring>
#include <functional>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

// The fields sta, name, count, day, value and time with the separator after each: 7 + 16 + 9 + 9 +
// 9 + 18 = 68.
constexpr size_t kBeforeLddate = 68;

class ControlCharacters : public accesstest::AccessTest {
  protected:
    const std::string first = reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0);

    Dbptr open_readings() {
        write_file(table_file("reading"), first);
        return open("r+", "db", "local");
    }
    // dblookup is given no record here, so the number is set afterwards.
    static Dbptr field_of(Dbptr db, const char *name, long record) {
        Dbptr f = dblookup(db, nullptr, const_cast<char *>("reading"), const_cast<char *>(name), nullptr);
        f.record = record;
        return f;
    }
    // The pointer is good only as long as the string: a temporary passed here lasts until the end
    // of the full expression that makes the call.
    static char *text(const std::string &s) { return const_cast<char *>(s.c_str()); }
};

TEST_F(ControlCharacters, EveryWritePathRefusesThemAndNamesTheField) {
    Dbptr db = open_readings();
    Dbptr rec = record(db, "reading", 0);
    Dbptr tab = table(db, "reading");
    // The last value, 0x1f, is the highest code below the space.
    const char *values[] = {"two\nlines", "cr\r", "\x1b[31mred", "bell\a", "\x1f"};
    struct Path {
        const char *what;
        std::function<long(const std::string &)> write;
        const char *field;
    };
    // The whole-record paths put the value at offset 7, where name starts, in place of as many
    // bytes, so the record stays 86 bytes long; the longest value has 9 bytes and stays inside the
    // 15 of name.
    const Path paths[] = {
        {"dbputv", [&](const std::string &v) { return static_cast<long>(dbputv(rec, nullptr, "name", v.c_str(), nullptr)); },
         "name"},
        {"dbaddv",
         [&](const std::string &v) { return dbaddv(tab, nullptr, "sta", "ZZZ", "name", v.c_str(), nullptr); }, "name"},
        {"dbput of a field", [&](const std::string &v) { return static_cast<long>(dbput(field_of(db, "sta", 0), text(v))); },
         "sta"},
        {"dbput of a record",
         [&](const std::string &v) {
             std::string r = first;
             r.replace(7, v.size(), v);
             return static_cast<long>(dbput(rec, text(r)));
         },
         "name"},
        {"dbadd of a record",
         [&](const std::string &v) {
             std::string r = first;
             r.replace(7, v.size(), v);
             return dbadd(tab, text(r));
         },
         "name"},
        {"dbput of a number field as text",
         [&](const std::string &v) { return static_cast<long>(dbput(field_of(db, "count", 0), text(v))); }, "count"},
    };
    // All 30 writes go to the same table, one after the other, so a write that got through would
    // also show in the checks after it.
    for (const Path &p : paths) {
        for (const char *v : values) {
            EXPECT_EQ(p.write(v), dbINVALID) << p.what << " of " << v;
            const std::string log = take_messages();
            EXPECT_NE(log.find("field " + std::string(p.field) + " in table reading"), std::string::npos)
                << p.what << ": " << log;
            // dbputv stamps the load date before it meets the value: as
            // with any failure there, what came before stays written.
            const std::string now = read_file(table_file("reading"));
            EXPECT_EQ(now.substr(0, kBeforeLddate), first.substr(0, kBeforeLddate)) << p.what << " of " << v;
            // An unchanged size shows that dbaddv and dbadd appended nothing.
            EXPECT_EQ(now.size(), first.size()) << p.what << " of " << v;
        }
    }
}

TEST_F(ControlCharacters, SeparatorsOfAWholeRecordMustBeTheirOwn) {
    Dbptr db = open_readings();
    std::string r = first;
    r[6] = '\n';  // where the separator after sta stands
    EXPECT_EQ(dbadd(table(db, "reading"), text(r)), dbINVALID);
    EXPECT_NE(take_messages().find("after field sta"), std::string::npos);
    // The last byte is the record separator, put in by the append itself.
    r = first;
    r.back() = '\0';
    // The answer 1 is the number of the new record, right after the one written at the start, so
    // the refused record above left nothing behind.
    EXPECT_EQ(dbadd(table(db, "reading"), text(r)), 1) << take_messages();
    EXPECT_EQ(read_file(table_file("reading")), first + first);
}

TEST_F(ControlCharacters, TabIsTextAndPointerAndBinaryFieldsHoldBytes) {
    Dbptr db = open_readings();
    EXPECT_EQ(dbputv(record(db, "reading", 0), nullptr, "name", "tab\there", nullptr), 0) << take_messages();
    Dbptr link = table(db, "link");
    Dbptr pointer{10, 13, 0, 0};  // its 32 bytes hold 0x0a and zeros
    EXPECT_EQ(dbaddv(link, nullptr, "sta", "L", "ref", pointer, nullptr), 0) << take_messages();
    Dbptr binary = table(db, "binary");
    // Seven bytes for sta and its separator, four for raw and one for the newline make 12. The
    // explicit length 4 is needed because the bytes include a zero, which would otherwise end the
    // text early.
    std::string raw_record = "B      " + std::string("\n\0\r\x1b", 4) + "\n";
    EXPECT_EQ(dbadd(binary, text(raw_record)), 0) << take_messages();
    Dbptr raw = dblookup(binary, nullptr, nullptr, const_cast<char *>("raw"), nullptr);
    raw.record = 0;
    EXPECT_EQ(dbput(raw, text(std::string("\x01\x02\x03\x04"))), 0) << take_messages();
}

}  // namespace
