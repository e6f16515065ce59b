// Ids and remark lines from several processes in each locking mode: the
// lastid and remark tables are locked in mode none too, so no value is
// handed out twice and no id name gets a second lastid record; and a file
// system that takes no locks is said once, mode none going on unguarded.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <numeric>
#include <set>

#include "services_fixture.h"
#include "storage/p_storage.h"
#include "unchecked_add.h"

namespace servicestest {
namespace {

using lgtest::in_child;
using lgtest::stderr_of;

struct Line {
    long commid, lineno;
    std::string text;
};

std::vector<Line> remark_lines(Dbptr db) {
    Dbptr r = dblookup(db, nullptr, const_cast<char *>("remark"), nullptr, nullptr);
    long count = 0;
    dbquery(r, dbRECORD_COUNT, &count);
    std::vector<Line> out;
    for (r.record = 0; r.record < count; r.record++) {
        Line line{};
        char text[256] = "";
        dbgetv(r, nullptr, "commid", &line.commid, "lineno", &line.lineno, "remark", text, nullptr);
        line.text = text;
        out.push_back(line);
    }
    return out;
}

// How many lastid records each id name has.
std::map<std::string, int> lastid_records(Dbptr db) {
    Dbptr r = dblookup(db, nullptr, const_cast<char *>("lastid"), nullptr, nullptr);
    long count = 0;
    dbquery(r, dbRECORD_COUNT, &count);
    std::map<std::string, int> out;
    for (r.record = 0; r.record < count; r.record++) {
        char name[64] = "";
        dbgetv(r, nullptr, "keyname", name, nullptr);
        out[name]++;
    }
    return out;
}

class LockingModes : public ServicesTest {
  protected:
    static constexpr long kRecords = 8;  // origins 1..kRecords, record 0 holding commid 7
    static constexpr int kChildren = 6, kEach = 300, kLines = 10;

    void make_database() {
        Dbptr db = open_db();
        std::vector<long> orids(kRecords + 1);
        std::iota(orids.begin(), orids.end(), 1L);
        add_origins(db, orids);
        Dbptr first = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
        first.record = 0;
        ASSERT_EQ(dbputv(first, nullptr, "commid", 7L, nullptr), 0);
        ASSERT_GE(lgtest::add_unchecked(db, "remark", "commid", 7L, "lineno", 1L, "remark", "first", nullptr), 0);
        dbclose(db);
    }

    // In a child, once the parent opens the gate: the first arid and evid
    // to dir/first.c (every child asking for new names at once), kEach
    // orids to dir/ids.c, then a first remark on every record but the
    // first, and kLines more lines on the first.
    int child(int c, const int gate[2]) {
        close(gate[1]);
        char byte;
        if (read(gate[0], &byte, 1) != 0) return 6;
        Dbptr db{};
        std::string p = path();
        if (dbopen(p.data(), const_cast<char *>("r+"), &db) != 0) return 2;
        std::ofstream first(dir.file("first." + std::to_string(c)));
        for (const char *name : {"arid", "evid"})
            first << name << " " << dbnextid(db, const_cast<char *>(name)) << std::endl;
        std::ofstream out(dir.file("ids." + std::to_string(c)));
        for (int k = 0; k < kEach; k++) {
            const long id = dbnextid(db, const_cast<char *>("orid"));
            if (id < 0) return 3;
            out << id << std::endl;
        }
        Dbptr record = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
        for (record.record = 1; record.record <= kRecords; record.record++) {
            std::string text = "child " + std::to_string(c);
            if (dbadd_remark(record, text.data()) != 0) return 4;
        }
        record.record = 0;
        for (int k = 0; k < kLines; k++) {
            std::string text = "child " + std::to_string(c) + " line " + std::to_string(k);
            if (dbadd_remark(record, text.data()) != 0) return 5;
        }
        dbclose(db);
        return 0;
    }
};

TEST_F(LockingModes, ProcessesNeverRepeatAnIdNorARemarkLine) {
    for (const char *mode : {"none", "local"}) {
        SCOPED_TRACE(std::string("dblocks ") + mode);
        for (const std::string &f : lgtest::dir_entries(dir.path())) unlink(dir.file(f).c_str());
        locking = mode;
        make_database();
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> pids;
        for (int c = 0; c < kChildren; c++) pids.push_back(lgtest::start_child([&, c] { return child(c, gate); }));
        close(gate[0]);
        close(gate[1]);
        for (pid_t pid : pids) EXPECT_EQ(lgtest::wait_child(pid), 0);

        // Every orid once, none skipped, above the table's largest; the
        // first ids of names no table holds yet, 1 to kChildren.
        const std::vector<long> ids = drawn_ids(dir, kChildren);
        std::vector<long> expected(kChildren * kEach);
        std::iota(expected.begin(), expected.end(), kRecords + 2);
        EXPECT_EQ(ids, expected);
        std::map<std::string, std::set<long>> first;
        for (int c = 0; c < kChildren; c++) {
            std::ifstream in(dir.file("first." + std::to_string(c)));
            std::string name;
            for (long id; in >> name >> id;) first[name].insert(id);
        }
        std::set<long> one_each;
        for (long id = 1; id <= kChildren; id++) one_each.insert(id);
        EXPECT_EQ(first, (std::map<std::string, std::set<long>>{{"arid", one_each}, {"evid", one_each}}));

        Dbptr db = open_db();
        EXPECT_EQ(lastid_records(db),
                  (std::map<std::string, int>{{"arid", 1}, {"commid", 1}, {"evid", 1}, {"orid", 1}}));
        // Each (commid, lineno) once; each record one comment id of its own
        // holding every child's line.
        std::set<std::pair<long, long>> keys;
        std::map<long, std::set<std::string>> texts;
        const std::vector<Line> lines = remark_lines(db);
        for (const Line &l : lines) {
            EXPECT_TRUE(keys.insert({l.commid, l.lineno}).second) << "commid " << l.commid << " line " << l.lineno;
            texts[l.commid].insert(l.text);
        }
        EXPECT_EQ(lines.size(), size_t{1 + kChildren * (kRecords + kLines)});
        Dbptr record = dblookup(db, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
        std::set<long> commids;
        for (record.record = 0; record.record <= kRecords; record.record++) {
            long commid = -1;
            ASSERT_EQ(dbgetv(record, nullptr, "commid", &commid, nullptr), 0);
            EXPECT_TRUE(commids.insert(commid).second) << "commid " << commid << " on two records";
            const int lines_of_record = record.record == 0 ? 1 + kChildren * kLines : kChildren;
            EXPECT_EQ(texts[commid].size(), static_cast<size_t>(lines_of_record)) << "record " << record.record;
        }
        dbclose(db);
    }
}

// Fails every lock with the errno of the case; releases succeed.
int failed_errno = 0;
int failing_lockf(int, int op, off_t) {
    if (op == F_ULOCK) return 0;
    errno = failed_errno;
    return -1;
}

TEST_F(LockingModes, AFileSystemWithoutLocksIsSaidOnceAndModeNoneGoesOn) {
    struct Case {
        const char *what;
        const char *mode;
        int error;
        bool ids;             // ids and remarks still come
        const char *message;  // said (once) or registered
    };
    const Case cases[] = {
        {"no locks on this file system", "none", ENOLCK, true, "its file system takes no locks"},
        {"locks not supported", "none", EOPNOTSUPP, true, "its file system takes no locks"},
        {"a lock that fails otherwise", "none", EIO, false, "Can't lock table"},
        {"mode local needs its lock", "local", ENOLCK, false, "Can't lock table"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &f : lgtest::dir_entries(dir.path())) unlink(dir.file(f).c_str());
        locking = c.mode;
        Dbptr db = open_db();
        add_origins(db, {120});
        dbclose(db);
        int status = -1;
        const std::string said = stderr_of([&] {
            status = in_child([&] {
                failed_errno = c.error;
                lg_storage::lockf_call = failing_lockf;
                Dbptr mine{};
                std::string p = path();
                if (dbopen(p.data(), const_cast<char *>("r+"), &mine) != 0) return 2;
                const long first = dbnextid(mine, const_cast<char *>("orid"));
                const long second = dbnextid(mine, const_cast<char *>("orid"));
                Dbptr record = dblookup(mine, nullptr, const_cast<char *>("origin"), nullptr, nullptr);
                record.record = 0;
                char text[] = "a remark";
                const long remark = dbadd_remark(record, text);
                const std::string registered = lgtest::take_messages();
                if (c.ids) return first == 121 && second == 122 && remark == 0 ? 0 : 3;
                if (first != -1 || second != -1 || remark != -1) return 4;
                return registered.find(c.message) != std::string::npos ? 0 : 5;
            });
        });
        EXPECT_EQ(status, 0) << said;
        if (c.ids) {
            size_t times = 0;
            for (size_t at = said.find(c.message); at != std::string::npos; at = said.find(c.message, at + 1)) times++;
            EXPECT_EQ(times, 1u) << said;
        }
    }
}

}  // namespace
}  // namespace servicestest
