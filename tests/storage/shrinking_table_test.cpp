// A table file cut short by another process while this one reads its
// records in a loop: the vanished records fail with the "shrunk
// unexpectedly" message, the ones still there read as before, and the
// reader never crashes.
#include <unistd.h>

#include "access_fixture.h"

namespace {

using accesstest::reading_record;
using lgtest::take_messages;
using lgtest::write_file;

class ShrinkingTable : public accesstest::AccessTest {};

TEST_F(ShrinkingTable, AReaderLoopingOverATruncatedTable) {
    constexpr long kRecords = 400, kKept = 10;
    constexpr long kPage = 4096;
    std::string file;
    for (long i = 0; i < kRecords; i++) file += reading_record("AAK", "Aachen", i, 2006347, 0.5 * i, 1e9 + i, 0);
    write_file(table_file("reading"), file);
    Dbptr db = open("r");
    Dbptr reading = table(db, "reading");
    long count = 0;
    ASSERT_EQ(dbquery(reading, dbRECORD_COUNT, &count), kRecords);

    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const std::string path = table_file("reading");
    const pid_t cutter = accesstest::start_child([&] {
        char c;
        if (read(go[0], &c, 1) != 1) return 1;
        return truncate(path.c_str(), kKept * accesstest::kReadingSize) == 0 ? 0 : 2;
    });
    close(go[0]);

    // One pass reads every record as it was mapped at first.
    auto pass = [&](std::vector<int> &results, std::vector<std::string> &logs) {
        for (long i = 0; i < kRecords; i++) {
            long n = -1;
            double value = 0, time = 0;
            results[i] = dbgetv(with_record(reading, i), nullptr, "count", &n, "value", &value, "time", &time,
                                nullptr);
            if (results[i] == 0 && (n != i || value != 0.5 * i || time != 1e9 + i)) results[i] = 1;
            logs[i] = take_messages();
        }
    };
    std::vector<int> results(kRecords);
    std::vector<std::string> logs(kRecords);
    pass(results, logs);
    for (long i = 0; i < kRecords; i++) ASSERT_EQ(results[i], 0) << i << ": " << logs[i];

    // Passes go on while the other process cuts the file.
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    long during = 0;
    const double give_up = std_now() + 30;
    while (during == 0 && std_now() < give_up) {
        pass(results, logs);
        for (long i = 0; i < kRecords; i++) during += results[i] != 0;
    }
    EXPECT_EQ(accesstest::wait_child(cutter), 0);
    EXPECT_GT(during, 0) << "the cut was seen while reading";

    pass(results, logs);
    const std::string shrunk = "table reading in database " + dir.file("db") +
                               " has shrunk unexpectedly: failed to read record #";
    const long first_beyond = (kKept * accesstest::kReadingSize + kPage - 1) / kPage * kPage;
    for (long i = 0; i < kRecords; i++) {
        if (i < kKept) {
            EXPECT_EQ(results[i], 0) << i << ": " << logs[i];
        } else {
            EXPECT_EQ(results[i], dbINVALID) << i;
            if (i * accesstest::kReadingSize >= first_beyond) {
                const std::string expected = shrunk + std::to_string(i) + "\n";
                EXPECT_EQ(logs[i].compare(0, expected.size(), expected), 0) << i << ": " << logs[i];
            }
        }
    }
}

}  // namespace
