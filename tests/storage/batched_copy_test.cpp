// A copy appends the records it assembles in batches: the table it leaves,
// its result and the messages it registers are those of the same records
// copied one at a time (each record's own dbcopy), whether it runs through,
// stops at a record the append refuses, adds to a table that has records,
// keeps an index in memory current, or writes a table in memory; a copy of
// many batches gives back its input byte for byte, and another process may
// append between two of its batches.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace storagetest {
namespace {

using lgtest::read_file;
using lgtest::take_messages;

// The field mark has a null value the append refuses (a control
// character), so that a record whose mark can't be written is refused.
constexpr const char *kBatchSchema =
    "Schema batch\n;\n"
    "Attribute sta String ( 6 ) Format ( \"%-6s\" ) Null ( \"-\" ) ;\n"
    "Attribute time Time ( 17 ) Format ( \"%17.5f\" ) Null ( \"-9999999999.99900\" ) ;\n"
    "Attribute nsamp Integer ( 8 ) Format ( \"%8ld\" ) Null ( \"-1\" ) ;\n"
    "Attribute label String ( 10 ) Format ( \"%-10s\" ) Null ( \"-\" ) ;\n"
    "Attribute mark String ( 4 ) Format ( \"%-4s\" ) Null ( \"\x01\" ) ;\n"
    "Relation src Fields ( sta time mark ) ;\n"
    "Relation tagged Fields ( sta nsamp label mark ) ;\n"
    "Relation kept Fields ( sta nsamp ) Transient ;\n";

constexpr size_t kSrcSize = 30;

std::string station(long r) {
    char sta[16];
    std::snprintf(sta, sizeof sta, "S%04ld", r);
    return sta;
}

// Input record r (the stations repeat after 10,000); the victim's mark holds a control character, which its
// copy can't take.
std::string src_record(long r, long victim) {
    char rec[64];
    std::snprintf(rec, sizeof rec, "%-6s %17.5f %-4s\n", station(r % 10000).c_str(), 1000.5 + static_cast<double>(r),
                  r == victim ? "\x02" : "ok");
    return rec;
}

class BatchedCopy : public StorageTest {
  protected:
    // Writes `records` input records (raw, victim's mark refused) and
    // opens the input and two outputs of the same schema: databases
    // in, a and b after `tag`.
    void make(long records, long victim, const std::string &tag = "") {
        lgtest::write_file(dir.file("batch"), kBatchSchema);
        std::string text;
        for (long r = 0; r < records; r++) text += src_record(r, victim);
        lgtest::write_file(dir.file(tag + "in.src"), text);
        in = open_batch(tag + "in");
        a = open_batch(tag + "a");
        b = open_batch(tag + "b");
    }
    Dbptr open_batch(const std::string &name) {
        lgtest::write_file(dir.file(name), "batch\n");
        std::string path = dir.file(name);
        Dbptr db{};
        EXPECT_EQ(dbopen(path.data(), const_cast<char *>("r+"), &db), 0) << take_messages();
        opened.push_back(db);
        return db;
    }
    void TearDown() override {
        for (Dbptr db : opened) dbclose(db);
        StorageTest::TearDown();
    }
    // The same records copied one by one: each record's own copy, up to
    // the first that fails, as a copy that appends each record as it goes.
    static long copy_one_at_a_time(Dbptr input, Dbptr output, Arr *expressions) {
        long first = dbINVALID;
        for (long r = 0, n = count(input); r < n; r++) {
            Dbptr one = input;
            one.record = r;
            const long got = dbcopy(one, output, expressions);
            if (got < 0) break;
            if (r == 0) first = got;
        }
        return first;
    }
    static Dbptr table_of(Dbptr db, const char *name) {
        return dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
    }
    static long count(Dbptr t) {
        long n = -1;
        dbquery(t, dbRECORD_COUNT, &n);
        return n;
    }
    // Every record of t as dbget reads it.
    static std::vector<std::string> records(Dbptr t) {
        std::vector<std::string> out;
        for (long r = 0, n = count(t); r < n; r++) {
            t.record = r;
            char buf[256] = "";
            dbget(t, buf);
            out.push_back(buf);
        }
        return out;
    }

    Dbptr in{}, a{}, b{};
    std::vector<Dbptr> opened;
};

TEST_F(BatchedCopy, LeavesWhatCopyingOneRecordAtATimeLeaves) {
    struct Case {
        const char *what;
        const char *output;
        long victim;     // input record whose copy is refused, or -1
        long before;     // records the output holds already
        bool index;      // an index on sta held in memory over the copy
        std::vector<std::pair<const char *, const char *>> expressions;
        long want;       // the copy's result
    };
    const std::vector<Case> cases = {
        {"a plain copy", "src", -1, 0, false, {}, 0},
        {"expressions", "tagged", -1, 0, false, {{"nsamp", "int(time) * 2"}, {"label", "sta . '-x'"}}, 0},
        {"a record refused in the middle", "tagged", 150, 0, false, {{"label", "sta . '-x'"}}, 0},
        {"the first record refused", "tagged", 0, 0, false, {{"label", "sta . '-x'"}}, dbINVALID},
        {"into a table with records", "tagged", -1, 7, false, {{"nsamp", "int(time)"}}, 7},
        {"refused after records there", "tagged", 299, 7, false, {{"nsamp", "int(time)"}}, 7},
        {"an index in memory", "tagged", -1, 7, true, {{"nsamp", "int(time) % 13"}}, 7},
        {"a table in memory", "kept", -1, 0, false, {{"nsamp", "int(time)"}}, 0},
    };
    for (size_t k = 0; k < cases.size(); k++) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string tag = "case" + std::to_string(k);
        make(300, c.victim, tag);
        Arr *expressions = newarr(nullptr);
        for (auto [field, text] : c.expressions) setarr(expressions, field, const_cast<char *>(text));
        Dbptr from = table_of(in, "src"), to_a = table_of(a, c.output), to_b = table_of(b, c.output);
        for (long i = 0; i < c.before; i++) {
            const std::string sta = "P" + std::to_string(i);
            ASSERT_EQ(dbaddv(to_a, nullptr, "sta", sta.c_str(), "mark", "pre", nullptr), i) << take_messages();
            ASSERT_EQ(dbaddv(to_b, nullptr, "sta", sta.c_str(), "mark", "pre", nullptr), i) << take_messages();
        }
        Tbl *pattern = strtbl(const_cast<char *>("sta"), nullptr);
        Dbindex *index_a = nullptr, *index_b = nullptr;
        if (c.index) {
            ASSERT_EQ(dbget_index(to_a, pattern, &index_a), 0) << take_messages();
            ASSERT_EQ(dbget_index(to_b, pattern, &index_b), 0) << take_messages();
        }
        take_messages();

        const long batched = dbcopy(from, to_a, expressions);
        const std::string batched_messages = take_messages();
        const long one_by_one = copy_one_at_a_time(from, to_b, expressions);
        const std::string one_by_one_messages = take_messages();
        freearr(expressions, nullptr);

        EXPECT_EQ(batched, c.want);
        EXPECT_EQ(one_by_one, c.want);
        EXPECT_EQ(batched_messages, one_by_one_messages);
        if (c.victim >= 0) {
            EXPECT_NE(batched_messages.find("control character 0x01"), std::string::npos) << batched_messages;
        }
        const long copied = c.victim >= 0 ? c.victim : 300;
        EXPECT_EQ(count(to_a), c.before + copied);
        EXPECT_EQ(records(to_a), records(to_b));
        if (std::string(c.output) != "kept") {
            const std::string file_a = dir.file(tag + "a." + c.output), file_b = dir.file(tag + "b." + c.output);
            const std::string bytes = read_file(file_a);
            EXPECT_EQ(bytes, read_file(file_b));
            // Nothing behind the whole records: no torn append.
            EXPECT_EQ(static_cast<long>(bytes.size()), (c.before + copied) * relation(a, c.output)->size);
        }
        if (c.index) {
            // Every new record was offered as it was appended: the index
            // holds them all before anything brings it up to date.
            ASSERT_EQ(maxtbl(index_a->index), c.before + copied);
            std::vector<long> in_a, in_b;
            for (long i = 0; i < maxtbl(index_a->index); i++) in_a.push_back(dbrecord(index_a, i));
            for (long i = 0; i < maxtbl(index_b->index); i++) in_b.push_back(dbrecord(index_b, i));
            EXPECT_EQ(in_a, in_b);
            // And a search through it finds a copied record.
            Dbptr key = from;
            key.record = 123;
            Tbl *found = nullptr;
            Hook *hook = nullptr;
            Tbl *kp = strtbl(const_cast<char *>("sta"), nullptr), *tp = strtbl(const_cast<char *>("sta"), nullptr);
            EXPECT_EQ(dbmatches(key, to_a, &kp, &tp, &hook, &found), 1) << take_messages();
            if (found && maxtbl(found) == 1) {
                EXPECT_EQ(static_cast<long>(reinterpret_cast<intptr_t>(gettbl(found, 0))), c.before + 123);
            }
            freetbl(found, nullptr);
            free_hook(&hook);
            freetbl(kp, nullptr);
            freetbl(tp, nullptr);
        }
        freetbl(pattern, nullptr);
    }
}

TEST_F(BatchedCopy, ACopyOfManyBatchesGivesBackItsInput) {
    // About 6 MiB of records: more than one batch.
    constexpr long kRecords = 200000;
    make(kRecords, -1);
    Dbptr from = table_of(in, "src"), to = table_of(a, "src");
    EXPECT_EQ(dbcopy(from, to, nullptr), 0) << take_messages();
    const std::string input = read_file(dir.file("in.src"));
    ASSERT_EQ(input.size(), kRecords * kSrcSize);
    EXPECT_TRUE(read_file(dir.file("a.src")) == input);
    EXPECT_EQ(count(to), kRecords);
    // A second copy appends after the first, and says where it began.
    EXPECT_EQ(dbcopy(from, to, nullptr), kRecords) << take_messages();
    EXPECT_TRUE(read_file(dir.file("a.src")) == input + input);
}

TEST_F(BatchedCopy, AnotherProcessMayAppendBetweenBatches) {
    constexpr long kRecords = 300, kHooked = 100;
    make(kRecords, -1);
    // The full copy without interruption, for comparison.
    Dbptr from = table_of(in, "src");
    Arr *plain = newarr(nullptr);
    setarr(plain, "label", const_cast<char *>("sta . '-x'"));
    ASSERT_EQ(dbcopy(from, table_of(b, "tagged"), plain), 0) << take_messages();
    freearr(plain, nullptr);
    const std::vector<std::string> full = records(table_of(b, "tagged"));
    ASSERT_EQ(full.size(), static_cast<size_t>(kRecords));

    // The copy runs in one process; while it computes record kHooked,
    // another appends a record of its own to the output.
    lgtest::write_file(dir.file("c"), "batch\ndblocks local\n");
    const std::string path = dir.file("c"), go = dir.file("go"), done = dir.file("done");
    const std::string label = "sta == '" + station(kHooked) + "' ? ['sh' '-c' 'touch " + go + "; while [ ! -e " +
                              done + " ]; do sleep 0.01; done; echo " + station(kHooked) + "-x'] : sta . '-x'";
    const pid_t copier = start_child([&] {
        Dbptr out{};
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &out) != 0) return 2;
        Arr *hooked = newarr(nullptr);
        setarr(hooked, "label", const_cast<char *>(label.c_str()));
        return dbcopy(from, table_of(out, "tagged"), hooked) == 0 ? 0 : 3;
    });
    const pid_t appender = start_child([&] {
        struct stat st;
        for (long wait = 0; stat(go.c_str(), &st) != 0; wait++) {
            if (wait > 200000) return 4;
            usleep(100);
        }
        Dbptr out{};
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &out) != 0) return 2;
        const long r = dbaddv(table_of(out, "tagged"), nullptr, "sta", "OTHER", "mark", "oth", nullptr);
        lgtest::write_file(done, "");
        return r >= 0 ? 0 : 3;
    });
    EXPECT_EQ(wait_child(appender), 0);
    EXPECT_EQ(wait_child(copier), 0);

    // Its record lies between two of the copy's, at a record the copy had
    // reached, and every copy is whole, in order.
    const std::vector<std::string> got = records(table_of(open_batch("c"), "tagged"));
    ASSERT_EQ(got.size(), static_cast<size_t>(kRecords + 1));
    size_t other = 0;
    while (other < got.size() && got[other].compare(0, 5, "OTHER") != 0) other++;
    ASSERT_LT(other, got.size());
    EXPECT_GE(other, 1u);
    EXPECT_LE(other, static_cast<size_t>(kHooked));
    std::vector<std::string> copies = got;
    copies.erase(copies.begin() + static_cast<long>(other));
    EXPECT_EQ(copies, full);
}

}  // namespace
}  // namespace storagetest
