// A copy killed with SIGKILL leaves the output table holding whole copies of
// the first records of the input and nothing else: no null record appended
// ahead of its values, no record half filled (bar the tail of a batch whose
// write the kill cut short, which the next writer moves aside).  The kills land while the
// copy computes a record (from inside, through a program an expression
// runs when it meets one station, so the moment is exact) and at whatever
// moment the file passes a length (from outside).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "storage_fixture.h"

namespace storagetest {
namespace {

using lgtest::read_file;
using lgtest::take_messages;

constexpr long kRecords = 3000;
constexpr size_t kChanSize = 53;

// The station of input record r.
std::string station(long r) {
    char sta[24];
    std::snprintf(sta, sizeof sta, "S%04ld", r);
    return sta;
}

class KilledCopy : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        std::string records;
        for (long r = 0; r < kRecords; r++) records += site_record(station(r).c_str(), 1000.5 + static_cast<double>(r));
        lgtest::write_file(dir.file("db.site"), records);
        site = ptr(open("r"), "site");
    }

    // Copies every site record into table chan of a new database `name`
    // (local locking) in a forked child; computed fields on either side of
    // the label, which runs a program that kills the child with SIGKILL
    // when the copy computes record `victim` (none when it is negative).
    // The child's wait status.
    int copy_in_child(const std::string &name, long victim) {
        lgtest::write_file(dir.file(name), "store\ndblocks local\n");
        const std::string path = dir.file(name);
        const std::string label = "sta == '" + (victim < 0 ? std::string("none") : station(victim)) +
                                  "' ? ['sh' '-c' 'kill -KILL $PPID'] : sta . '-c'";
        const pid_t child = lgtest::start_child([&] {
            Dbptr out{};
            if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &out) != 0) return 2;
            out = dblookup(out, nullptr, const_cast<char *>("chan"), nullptr, nullptr);
            Arr *a = newarr(nullptr);
            setarr(a, "calib", const_cast<char *>("time / 4"));
            setarr(a, "label", const_cast<char *>(label.c_str()));
            return dbcopy(site, out, a) == 0 ? 0 : 3;
        });
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }

    std::string chan_file(const std::string &name) const { return read_file(dir.file(name + ".chan")); }

    // A copy run to its end, against which a killed one is compared; each
    // of its records checked to be the copy of its input record.
    const std::string &reference() {
        if (!whole.empty()) return whole;
        const int status = copy_in_child("whole", -1);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        whole = chan_file("whole");
        EXPECT_EQ(whole.size(), kRecords * kChanSize);
        for (long r = 0; r < kRecords && (r + 1) * kChanSize <= whole.size(); r++) {
            const std::string rec = whole.substr(r * kChanSize, kChanSize);
            char want[64];
            std::snprintf(want, sizeof want, "%-6s %8d %8d %16.6f %-10s\n", station(r).c_str(), -1, -1,
                          (1000.5 + static_cast<double>(r)) / 4, (station(r) + "-c").c_str());
            if (rec != want) {
                ADD_FAILURE() << "record " << r << " of the full copy is '" << rec << "', not '" << want << "'";
                break;
            }
        }
        return whole;
    }

    // The records of the killed copy `name` are the first ones of the
    // full copy, byte for byte; a tail of a record (a write the kernel cut
    // short, which the next writer moves aside) is the start of the next.
    // How many whole records it holds.
    long expect_prefix(const std::string &name) {
        const std::string &full = reference();
        const std::string got = chan_file(name);
        EXPECT_LE(got.size(), full.size()) << name;
        for (size_t at = 0; at < got.size(); at += kChanSize) {
            const size_t n = std::min(kChanSize, got.size() - at);
            if (got.compare(at, n, full, at, n) != 0) {
                ADD_FAILURE() << name << ": record " << at / kChanSize << " is '" << got.substr(at, n)
                              << "', no copy of '" << full.substr(at, n) << "'";
                break;
            }
        }
        return static_cast<long>(got.size() / kChanSize);
    }

    Dbptr site{};
    std::string whole;
};

TEST_F(KilledCopy, AKillWhileARecordIsComputedLeavesTheRecordsBeforeIt) {
    // The first record, the second, one in the middle and the last.
    for (const long victim : {0L, 1L, 1234L, kRecords - 1}) {
        SCOPED_TRACE("killed at record " + std::to_string(victim));
        const std::string name = "out" + std::to_string(victim);
        const int status = copy_in_child(name, victim);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Records computed wait to be appended in batches: those of the
        // batches written are there, whole, and none computed after the
        // kill.  No write was under way, so no part of one either.
        const size_t length = chan_file(name).size();
        EXPECT_EQ(length % kChanSize, 0u) << length;
        EXPECT_LE(length, static_cast<size_t>(victim) * kChanSize);
        const long kept = expect_prefix(name);

        // The library sees those records, whole, and a copy run again
        // appends every record after them: nothing resumes.
        Dbptr out = ptr(open("r+", "store\ndblocks local\n", name), "chan");
        long n = -1;
        dbquery(out, dbRECORD_COUNT, &n);
        EXPECT_EQ(n, kept);
        EXPECT_EQ(dbcopy(site, out, nullptr), kept) << take_messages();
        dbquery(out, dbRECORD_COUNT, &n);
        EXPECT_EQ(n, kept + kRecords);
    }
}

TEST_F(KilledCopy, AKillFromOutsideAtAnyMomentLeavesAPrefix) {
    // Killed once the file has passed a length: at a moment of the
    // copy that nothing inside it chose, often within an append.
    for (const long past : {1L, 700L, 2100L}) {
        SCOPED_TRACE("killed past record " + std::to_string(past));
        const std::string name = "outside" + std::to_string(past);
        lgtest::write_file(dir.file(name), "store\ndblocks local\n");
        const std::string path = dir.file(name), file = dir.file(name + ".chan");
        const pid_t child = lgtest::start_child([&] {
            Dbptr out{};
            if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &out) != 0) return 2;
            out = dblookup(out, nullptr, const_cast<char *>("chan"), nullptr, nullptr);
            Arr *a = newarr(nullptr);
            setarr(a, "calib", const_cast<char *>("time / 4"));
            setarr(a, "label", const_cast<char *>("sta . '-c'"));
            return dbcopy(site, out, a) == 0 ? 0 : 3;
        });
        struct stat st;
        for (long wait = 0; wait < 200000; wait++) {
            if (stat(file.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= past * kChanSize) break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Killed, or done first: either way what it wrote is a prefix.
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        EXPECT_GE(expect_prefix(name), past);
    }
}

}  // namespace
}  // namespace storagetest
