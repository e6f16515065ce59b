// A record of a table file that does not end with its record separator is
// damage, not data: reading it fails with a message naming the table and
// the record, while the whole records around it read as before.
#include <functional>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

class DamagedRecords : public accesstest::AccessTest {
  protected:
    const std::string r0 = reading_record("AAK", "Aachen", 12, 2006347, 3.5, 1000.25, 0);
    const std::string r1 = reading_record("BBB", "Bern", -7, 1999001, -0.125, 1e9, 12.5);
    const std::string r2 = reading_record("CCC", "Chur", 5, 2001001, 1.0, 2e9, 1.0);
};

TEST_F(DamagedRecords, ARecordWithoutItsSeparatorIsAReadFailure) {
    const struct {
        const char *what;
        std::function<std::string(std::string, std::string, std::string)> file;
        std::vector<long> broken;  // records that must fail
        std::vector<long> whole;   // records that still read
        char last;                 // what the first broken record ends in
    } cases[] = {
        // One line a character short and the next one long: the length is
        // unchanged, and record 0 would take its last field from record 1.
        {"a byte lost, then one doubled",
         [](std::string a, std::string b, std::string c) { return a.erase(10, 1) + b.insert(10, "x") + c; }, {0},
         {2}, 'B'},
        {"zeros of the length of whole records",
         [](std::string a, std::string b, std::string c) { return std::string(a.size() + b.size() + c.size(), '\0'); },
         {0, 1, 2}, {}, '\0'},
        {"a record cut short at the end, the file padded",
         [](std::string a, std::string b, std::string c) { return a + b + c.substr(0, 40) + std::string(46, ' '); },
         {2}, {0, 1}, ' '},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "db" + std::to_string(&c - cases);
        write_file(table_file("reading", name), c.file(r0, r1, r2));
        Dbptr db = open("r", name);
        for (long n : c.broken) {
            long count = 0;
            EXPECT_EQ(dbgetv(record(db, "reading", n), nullptr, "count", &count, nullptr), dbINVALID) << n;
            std::string log = take_messages();
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(c.last));
            const std::string expected = "record #" + std::to_string(n) + " of table reading in database " +
                                         dir.file(name) + " ends in byte ";
            EXPECT_EQ(log.rfind(expected, 0), 0u) << log;
            EXPECT_NE(log.find(table_file("reading", name) + " is damaged there"), std::string::npos) << log;
            if (n == c.broken.front()) {
                EXPECT_NE(log.find(std::string(byte) + ", not its"), std::string::npos) << log;
            }

            // dbget of the record or of one of its fields fails the same way.
            char text[accesstest::kReadingSize + 1];
            EXPECT_EQ(dbget(record(db, "reading", n), text), dbINVALID);
            EXPECT_EQ(text[0], '\0');
            Dbptr f = dblookup(record(db, "reading", n), nullptr, nullptr, const_cast<char *>("sta"), nullptr);
            EXPECT_EQ(dbget(f, text), dbINVALID);
            log = take_messages();
            EXPECT_NE(log.find("record #" + std::to_string(n) + " of table reading"), std::string::npos) << log;
        }
        for (long n : c.whole) {
            char sta[8];
            EXPECT_EQ(dbgetv(record(db, "reading", n), nullptr, "sta", sta, nullptr), 0) << take_messages();
        }
    }
}

}  // namespace
