// Many processes appending to one table at once, with the table lock of
// local locking and without any: no record may be lost or torn either way,
// and only the lock makes the record numbers handed back exact.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "access_fixture.h"

namespace {

using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;

constexpr int kProcesses = 8;
constexpr long kPerProcess = 2000;

class ConcurrentAppend : public accesstest::AccessTest {
  protected:
    struct Outcome {
        std::vector<std::string> records;        // the table file, record by record
        std::vector<std::vector<long>> numbers;  // per process, what dbaddv returned
    };

    // Starts the writers, each opening the database itself, and collects
    // what they leave behind.
    Outcome run(const std::string &dblocks) {
        write_file(dir.file("access"), accesstest::kSchema);
        write_file(dir.file("db"), "# descriptor\nschema access\ndblocks " + dblocks + "\n");
        const std::string path = dir.file("db");
        std::vector<pid_t> writers;
        for (int k = 0; k < kProcesses; k++) {
            writers.push_back(accesstest::start_child([&, k] {
                Dbptr db;
                if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 1;
                db = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
                char sta[8];
                std::snprintf(sta, sizeof sta, "P%d", k);
                std::vector<long> numbers;
                for (long i = 0; i < kPerProcess; i++) {
                    char name[16];
                    std::snprintf(name, sizeof name, "w%d-%ld", k, i);
                    long n = dbaddv(db, nullptr, "sta", sta, "name", name, "count", i, "day", static_cast<long>(k),
                                    "value", 0.25 * static_cast<double>(i), "time", 1e9 + static_cast<double>(i),
                                    nullptr);
                    if (n < 0) {
                        elog_print(stderr, 0);
                        return 2;
                    }
                    numbers.push_back(n);
                }
                int fd = ::open((path + ".numbers." + std::to_string(k)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const size_t bytes = numbers.size() * sizeof(long);
                const bool ok = fd >= 0 && write(fd, numbers.data(), bytes) == static_cast<ssize_t>(bytes);
                close(fd);
                return ok ? 0 : 3;
            }));
        }
        for (pid_t w : writers) EXPECT_EQ(accesstest::wait_child(w), 0);

        Outcome out;
        const std::string file = read_file(table_file("reading"));
        EXPECT_EQ(file.size() % accesstest::kReadingSize, 0u);
        for (size_t at = 0; at + accesstest::kReadingSize <= file.size(); at += accesstest::kReadingSize)
            out.records.push_back(file.substr(at, accesstest::kReadingSize));
        for (int k = 0; k < kProcesses; k++) {
            const std::string bytes = read_file(path + ".numbers." + std::to_string(k));
            std::vector<long> numbers(bytes.size() / sizeof(long));
            std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(long));
            out.numbers.push_back(numbers);
        }
        return out;
    }

    // Checks that every record is whole and each process's records stand
    // in its own order; answers where record i of process k lies.
    std::vector<std::vector<long>> check_intact(const Outcome &out) {
        std::vector<std::vector<long>> position(kProcesses);
        for (size_t at = 0; at < out.records.size(); at++) {
            const std::string &r = out.records[at];
            int k = -1;
            long i = -1;
            char name[16] = "";
            if (std::sscanf(r.c_str() + 7, "w%d-%ld", &k, &i) != 2 || k < 0 || k >= kProcesses) {
                ADD_FAILURE() << "record #" << at << " is not one that was written: " << r;
                continue;
            }
            std::snprintf(name, sizeof name, "w%d-%ld", k, i);
            const std::string sta = 'P' + std::to_string(k);
            const std::string expected = accesstest::reading_record(
                sta.c_str(), name, i, k, 0.25 * static_cast<double>(i), 1e9 + static_cast<double>(i),
                std::strtod(r.substr(68, 17).c_str(), nullptr));
            EXPECT_EQ(r, expected) << "record #" << at << " is torn";
            EXPECT_EQ(i, static_cast<long>(position[k].size())) << "process " << k << " out of order at #" << at;
            position[k].push_back(static_cast<long>(at));
        }
        for (int k = 0; k < kProcesses; k++) EXPECT_EQ(position[k].size(), static_cast<size_t>(kPerProcess)) << k;
        return position;
    }
};

TEST_F(ConcurrentAppend, LocalLockingKeepsEveryRecordAndItsNumber) {
    const Outcome out = run("local");
    ASSERT_EQ(out.records.size(), static_cast<size_t>(kProcesses * kPerProcess));
    const auto position = check_intact(out);
    for (int k = 0; k < kProcesses; k++) {
        ASSERT_EQ(out.numbers[k].size(), static_cast<size_t>(kPerProcess));
        for (long i = 0; i < kPerProcess && i < static_cast<long>(position[k].size()); i++)
            ASSERT_EQ(out.numbers[k][i], position[k][i]) << "process " << k << " record " << i;
    }
}

TEST_F(ConcurrentAppend, WithoutLockingRecordsStayWholeButNumbersMayLag) {
    const Outcome out = run("none");
    // One write per record to a file opened for appending: each record
    // lands whole at the end, so none is lost, torn or out of its order ...
    ASSERT_EQ(out.records.size(), static_cast<size_t>(kProcesses * kPerProcess));
    const auto position = check_intact(out);
    // ... but the end is found before the write, so another process may
    // append in between: the number handed back is never past the record,
    // and need not be where it is.
    long lagging = 0;
    for (int k = 0; k < kProcesses; k++) {
        ASSERT_EQ(out.numbers[k].size(), static_cast<size_t>(kPerProcess));
        for (long i = 0; i < kPerProcess && i < static_cast<long>(position[k].size()); i++) {
            EXPECT_LE(out.numbers[k][i], position[k][i]) << "process " << k << " record " << i;
            lagging += out.numbers[k][i] != position[k][i];
        }
    }
    RecordProperty("numbers_behind_their_record", static_cast<int>(lagging));
    std::printf("without locking, %ld of %d record numbers were behind their record\n", lagging,
                kProcesses * static_cast<int>(kPerProcess));
}

}  // namespace
