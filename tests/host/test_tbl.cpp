// Tbl: pointer lists, record lists, the text helpers split/jointbl/strtbl,
// and record list files written by savetbl and read back by readtbl,
// including files that are cut short, damaged or not ours at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lg/host.h"
#include "temp_dir.h"

namespace {

// Takes over a malloc'ed string, copies it and frees it. Null becomes "(null)", so a missing
// string differs visibly from an empty one.
std::string take_string(char *s) {
    std::string out = s ? s : "(null)";
    std::free(s);
    return out;
}

// Tests call this straight after a failure, some after several failures without clearing the
// register, so they count on the newest message being in the text.
std::string last_message() { return take_string(elog_string(1)); }

// Suits pointer lists whose entries are C strings. The texts are copied, so the result stays
// usable after the list is freed.
std::vector<std::string> texts(Tbl *t) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(t); i++) {
        const char *s = static_cast<const char *>(gettbl(t, i));
        out.push_back(s ? s : "(null)");
    }
    return out;
}

// Small numbers stand in for pointers, so entries can be checked without allocating. They must not
// be dereferenced or freed, and tag(0) is a null pointer, which looks the same as a missing entry.
char *tag(long n) { return reinterpret_cast<char *>(static_cast<intptr_t>(n)); }
long untag(void *p) { return static_cast<long>(reinterpret_cast<intptr_t>(p)); }

TEST(TblPointerList, EndsAndMiddleOperations) {
    Tbl *t = newtbl(0);
    EXPECT_EQ(maxtbl(t), 0);
    EXPECT_EQ(poptbl(t), nullptr);
    EXPECT_EQ(shifttbl(t), nullptr);

    // pushtbl returns the new count, not the index: the first push gives 1.
    for (long i = 1; i <= 20; i++) EXPECT_EQ(pushtbl(t, tag(i)), i);  // grows past the first room
    EXPECT_EQ(untag(gettbl(t, 0)), 1);
    EXPECT_EQ(untag(gettbl(t, 19)), 20);
    EXPECT_EQ(gettbl(t, 20), nullptr);
    EXPECT_EQ(gettbl(t, -1), nullptr);

    // Now entry n sits at index n, from 0 to 20. Inserting 100 at index 5 therefore lands between
    // 4 and 5 and moves 5 up to index 6.
    EXPECT_EQ(unshifttbl(t, tag(0)), 21);
    EXPECT_EQ(instbl(t, 5, tag(100)), 22);
    EXPECT_EQ(untag(gettbl(t, 4)), 4);
    EXPECT_EQ(untag(gettbl(t, 5)), 100);
    EXPECT_EQ(untag(gettbl(t, 6)), 5);
    EXPECT_EQ(instbl(t, maxtbl(t), tag(200)), 23);  // at the count: appends
    EXPECT_EQ(untag(gettbl(t, 22)), 200);

    EXPECT_EQ(untag(deltbl(t, 5)), 100);
    EXPECT_EQ(untag(gettbl(t, 5)), 5);
    EXPECT_EQ(deltbl(t, 99), nullptr);
    EXPECT_EQ(untag(poptbl(t)), 200);
    // A result of 0 could also mean an empty list, so the count below confirms that an entry was
    // really taken.
    EXPECT_EQ(untag(shifttbl(t)), 0);
    EXPECT_EQ(maxtbl(t), 20);
    for (long i = 0; i < 20; i++) EXPECT_EQ(untag(gettbl(t, i)), i + 1) << i;
    // With a null release function only the list goes. That is required here, as the tags are not
    // addresses that could be freed.
    freetbl(t, nullptr);

    EXPECT_EQ(maxtbl(static_cast<Tbl *>(nullptr)), 0);
    EXPECT_EQ(gettbl(nullptr, 0), nullptr);
    freetbl(nullptr, nullptr);
}

TEST(TblPointerList, SettblGrowsWithZeroEntriesAndAppendsAtMinusOne) {
    Tbl *t = newtbl(1);
    // settbl returns the index it wrote, unlike pushtbl. Writing index 6 of an empty list makes
    // the count 7 and leaves 0 to 5 null.
    EXPECT_EQ(settbl(t, 6, tag(7)), 6);
    ASSERT_EQ(maxtbl(t), 7);
    for (long i = 0; i < 6; i++) EXPECT_EQ(gettbl(t, i), nullptr) << i;
    EXPECT_EQ(untag(gettbl(t, 6)), 7);

    // An index of -1 means the end: with 7 entries the new one goes to index 7.
    EXPECT_EQ(settbl(t, -1, tag(8)), 7);
    EXPECT_EQ(settbl(t, 2, tag(3)), 2);  // inside: replaces, no growth
    EXPECT_EQ(maxtbl(t), 8);
    EXPECT_EQ(untag(gettbl(t, 2)), 3);
    EXPECT_EQ(untag(gettbl(t, 7)), 8);

    // Growth far past the room: every new slot reads as zero.
    EXPECT_EQ(settbl(t, 1000, tag(1)), 1000);
    for (long i = 8; i < 1000; i++) ASSERT_EQ(gettbl(t, i), nullptr) << i;
    freetbl(t, nullptr);
}

TEST(TblPointerList, CatDupApplyClear) {
    // The null argument ends the list of strings. The entries point at literals, so a and b are
    // later freed without a release function.
    Tbl *a = strtbl(const_cast<char *>("x"), const_cast<char *>("y"), nullptr);
    Tbl *b = strtbl(const_cast<char *>("z"), nullptr);
    EXPECT_EQ(cattbl(a, b), a);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"x", "y", "z"}));
    // The source grows while it is being appended, so the number of entries to copy has to be
    // settled first: 3 become 6.
    cattbl(a, a);  // with itself: doubles
    EXPECT_EQ(texts(a), (std::vector<std::string>{"x", "y", "z", "x", "y", "z"}));

    // Without a copy function the duplicate shares the entry pointers; with strdup it owns new
    // strings. That decides how each is released at the end.
    Tbl *same = duptbl(a, nullptr);
    Tbl *copies = duptbl(a, [](void *s) -> void * { return strdup(static_cast<char *>(s)); });
    ASSERT_EQ(maxtbl(copies), 6);
    for (long i = 0; i < 6; i++) {
        EXPECT_EQ(gettbl(same, i), gettbl(a, i));
        EXPECT_NE(gettbl(copies, i), gettbl(a, i));
        EXPECT_STREQ(static_cast<char *>(gettbl(copies, i)), static_cast<char *>(gettbl(a, i)));
    }
    pushtbl(same, const_cast<char *>("w"));  // the duplicate is a list of its own
    EXPECT_EQ(maxtbl(a), 6);

    std::string seen;
    EXPECT_EQ(applytbl(a, [](void *e, void *arg) { *static_cast<std::string *>(arg) += static_cast<char *>(e); },
                       &seen),
              6);
    EXPECT_EQ(seen, "xyzxyz");

    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer.
    static int freed;
    // A static keeps its value if the test is repeated in one process, so it is reset by hand.
    freed = 0;
    clrtbl(copies, [](void *p) { freed++, std::free(p); });
    EXPECT_EQ(freed, 6);
    EXPECT_EQ(maxtbl(copies), 0);
    pushtbl(copies, strdup("again"));  // still usable after clearing
    // The one string left in copies came from strdup, so here free is the release function.
    freetbl(copies, std::free);
    freetbl(same, nullptr);
    freetbl(a, nullptr);
    freetbl(b, nullptr);
}

TEST(TblPointerList, CattblRefusesListsOfDifferentEntrySizes) {
    elog_clear_register(0);
    Tbl *a = newtbl(2);
    pushtbl(a, tag(1));
    // A list of 3-byte records, set against a list of pointers.
    Tbl *r = inittbl(nullptr, 2, 1, nullptr, 3);
    pushtbl(r, const_cast<char *>("abc"));
    // A refusal returns the destination just as success does, so only the unchanged count and the
    // registered message reveal it.
    EXPECT_EQ(cattbl(a, r), a);
    EXPECT_EQ(maxtbl(a), 1);
    EXPECT_NE(last_message().find("cattbl"), std::string::npos);
    freetbl(a, nullptr);
    freetbl(r, nullptr);
    elog_clear_register(0);
}

// Four bytes and twelve make 16 with no padding between or after, so the tests can compare
// records, and their copies in files, byte by byte.
struct Rec {
    int32_t id;
    char name[12];
};

TEST(TblRecordList, RecordsAreCopiedInAndAddressedInPlace) {
    Tbl *t = inittbl(nullptr, 2, 1, nullptr, sizeof(Rec));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->records);
    EXPECT_EQ(t->size, static_cast<long>(sizeof(Rec)));

    Rec r{};
    for (int i = 0; i < 50; i++) {  // well past the room asked for
        r.id = i;
        std::snprintf(r.name, sizeof r.name, "rec%d", i % 100);
        // The same buffer is pushed each time, so distinct records in the list already depend on
        // copying.
        EXPECT_EQ(pushtbl(t, &r), i + 1);
    }
    r.id = -1;  // the list holds copies: changing the source changes nothing
    EXPECT_EQ(static_cast<Rec *>(gettbl(t, 49))->id, 49);
    EXPECT_EQ(gettbl(t, 7), addrtbl(t, 7));
    // Neighbouring records lie exactly one record size apart, so the data can be treated as a
    // plain array.
    EXPECT_EQ(static_cast<char *>(addrtbl(t, 8)) - static_cast<char *>(addrtbl(t, 7)),
              static_cast<long>(sizeof(Rec)));
    EXPECT_EQ(addrtbl(t, 50), nullptr);
    EXPECT_EQ(addrtbl(t, -1), nullptr);

    Rec ins{1000, "inserted"};
    // Records from index 3 on move up by one, so rec3 is found at index 4 until the deletion below
    // brings it back.
    EXPECT_EQ(instbl(t, 3, &ins), 51);
    EXPECT_EQ(static_cast<Rec *>(gettbl(t, 3))->id, 1000);
    EXPECT_STREQ(static_cast<Rec *>(gettbl(t, 4))->name, "rec3");

    EXPECT_EQ(deltbl(t, 3), nullptr);  // a record's bytes go with its slot
    EXPECT_EQ(static_cast<Rec *>(gettbl(t, 3))->id, 3);
    EXPECT_EQ(maxtbl(t), 50);

    // settbl grows with zero records and copies the one given.
    Rec last{77, "last"};
    // With 50 records, writing index 54 creates 50 to 53 as zeros and makes the count 55; the
    // append at -1 then returns 55.
    EXPECT_EQ(settbl(t, 54, &last), 54);
    for (long i = 50; i < 54; i++) {
        Rec *z = static_cast<Rec *>(gettbl(t, i));
        EXPECT_EQ(z->id, 0);
        EXPECT_EQ(z->name[0], '\0');
    }
    EXPECT_EQ(static_cast<Rec *>(gettbl(t, 54))->id, 77);
    EXPECT_EQ(settbl(t, -1, &last), 55);

    // For a record list the bytes themselves are duplicated even without a copy function, so
    // changing the duplicate leaves the source alone.
    Tbl *d = duptbl(t, nullptr);
    static_cast<Rec *>(gettbl(d, 0))->id = 999;
    EXPECT_EQ(static_cast<Rec *>(gettbl(t, 0))->id, 0);
    EXPECT_TRUE(d->records);
    EXPECT_EQ(maxtbl(d), maxtbl(t));
    freetbl(d, nullptr);
    freetbl(t, nullptr);
}

struct SplitCase {
    const char *text;
    int c;
    std::vector<std::string> pieces;
};

TEST(TblSplit, CutsInPlace) {
    const SplitCase cases[] = {
        {"sta chan time", ' ', {"sta", "chan", "time"}},
        {"  sta   chan  ", ' ', {"sta", "chan"}},  // runs of blanks count once
        {"", ' ', {}},
        {"    ", ' ', {}},
        {"a\t\tb\t", '\t', {"a", "b"}},
        {"a b", '\t', {"a b"}},
        {"a,,b", ',', {"a", "", "b"}},  // other characters: every one cuts
        {",a,", ',', {"", "a", ""}},
        {"abc", ',', {"abc"}},
        {"", ',', {""}},
        {"x:y:z", ':', {"x", "y", "z"}},
        {"no cut", '\0', {"no cut"}},
    };
    for (const SplitCase &c : cases) {
        // split ends the pieces inside the text it is given, so each case needs a writable copy,
        // and that copy must outlive the list.
        std::string buf = c.text;
        Tbl *t = split(buf.data(), c.c);
        EXPECT_EQ(texts(t), c.pieces) << '"' << c.text << "\" at '" << static_cast<char>(c.c) << "'";
        for (long i = 0; i < maxtbl(t); i++) {  // the pieces are inside the text given
            const char *p = static_cast<const char *>(gettbl(t, i));
            // The end itself is allowed: the last, empty piece of ",a," begins at offset 3, on the
            // terminating NUL.
            EXPECT_TRUE(p >= buf.data() && p <= buf.data() + buf.size()) << c.text;
        }
        freetbl(t, nullptr);
    }
}

TEST(TblSplit, JointblAndStrtbl) {
    Tbl *t = strtbl(const_cast<char *>("a"), const_cast<char *>("bc"), const_cast<char *>(""),
                    const_cast<char *>("d"), nullptr);
    EXPECT_EQ(maxtbl(t), 4);
    // The empty entry keeps both its separators, which is why two commas appear with only a space
    // between them.
    EXPECT_EQ(take_string(jointbl(t, ", ")), "a, bc, , d");
    EXPECT_EQ(take_string(jointbl(t, "")), "abcd");
    EXPECT_EQ(take_string(jointbl(t, nullptr)), "abcd");
    freetbl(t, nullptr);

    Tbl *one = strtbl(const_cast<char *>("only"), nullptr);
    EXPECT_EQ(take_string(jointbl(one, "--")), "only");
    freetbl(one, nullptr);
    Tbl *none = newtbl(0);
    // An empty list gives an allocated empty string, not null; null would come back from
    // take_string as "(null)".
    EXPECT_EQ(take_string(jointbl(none, "--")), "");
    freetbl(none, nullptr);

    // split and jointbl undo each other for a text without runs.
    std::string buf = "one:two::three";
    // Since ':' is not a blank, the doubled colon yields an empty piece, and joining four pieces
    // restores both colons.
    Tbl *parts = split(buf.data(), ':');
    EXPECT_EQ(take_string(jointbl(parts, ":")), "one:two::three");
    freetbl(parts, nullptr);
}

// ---------------------------------------------------------------------
// Record list files.

uint32_t crc32_bitwise(const std::string &bytes) {
    // A plain bit-by-bit CRC-32 that shares no code with the library, so that an error in the
    // library's checksum cannot hide in the expected values.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out was 1.
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Stores the lowest byte first whatever the host's byte order: 0x0102 in two bytes becomes 02 01.
// It overwrites in place, so the string must already reach at + bytes.
void put_le(std::string &s, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

uint64_t get_le(const std::string &s, size_t at, int bytes) {
    uint64_t v = 0;
    // Runs from the highest byte down, undoing put_le. The cast to unsigned char stops bytes of
    // 0x80 and above from being sign-extended into the result.
    for (int i = bytes - 1; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

// A header of the documented layout with its checksum made right.
std::string header(uint32_t version, uint32_t label_len, uint64_t size, uint64_t count) {
    std::string h("\x89LGTBL\r\n", 8);
    // Extends the 8 magic bytes with zeros to the full 36, giving put_le room to write the fields.
    h.resize(36);
    put_le(h, 8, version, 4);
    put_le(h, 12, label_len, 4);
    put_le(h, 16, size, 8);
    put_le(h, 24, count, 8);
    // Must come last, as it covers the 32 bytes before it. Tests can thus build headers with odd
    // values that still pass the header checksum.
    put_le(h, 32, crc32_bitwise(h.substr(0, 32)), 4);
    return h;
}

// Each test gets a new fixture object and so a directory of its own, and starts with an empty
// message register, which the counts and message checks depend on.
class TblFile : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override { elog_clear_register(0); }

    // A list of `n` records with contents that differ record to record.
    static Tbl *sample(long n) {
        // Room is asked for only 4 records, so larger samples also make the list grow.
        Tbl *t = inittbl(nullptr, 4, 1, nullptr, sizeof(Rec));
        for (long i = 0; i < n; i++) {
            Rec r{};
            // Starts at -3, then 4, 11 and so on, so a negative value is stored too.
            r.id = static_cast<int32_t>(i * 7 - 3);
            // The remainder keeps the number to five digits, so with the letter and the NUL it
            // fits the 12 bytes.
            std::snprintf(r.name, sizeof r.name, "n%d", static_cast<int>(i % 100000));
            pushtbl(t, &r);
        }
        return t;
    }

    // Reads path expecting failure: the registered message must name the
    // file and contain `what`.
    void expect_refused(const std::string &path, const std::string &what, const std::string &context) {
        elog_clear_register(0);
        // A non-null marker that is not dereferenced: finding null afterwards proves that readtbl
        // cleared the label on failure.
        char *label = reinterpret_cast<char *>(1);
        Tbl *t = readtbl(path.c_str(), &label, 1);
        EXPECT_EQ(t, nullptr) << context;
        EXPECT_EQ(label, nullptr) << context;
        // Reached with a list only when the refusal did not happen; the checks above have then
        // already failed.
        if (t) freetbl(t, nullptr);
        std::string msg = last_message();
        EXPECT_NE(msg.find(path), std::string::npos) << context << ": " << msg;
        EXPECT_NE(msg.find(what), std::string::npos) << context << ": " << msg;
    }

    lgtest::TempDir dir;
};

TEST_F(TblFile, RoundTripKeepsRecordsAndLabel) {
    // Hash signs, blanks and newlines show that the label comes back as it was, without being
    // interpreted.
    const std::string label = "#Index arrival#3#5 0 0\nsta chan\ntime::endtime\n";
    // With 0 records the file holds just the header, the label and the closing checksum, and must
    // still read back as a valid, empty list.
    for (long n : {0L, 1L, 3L, 1000L}) {
        Tbl *t = sample(n);
        std::string path = dir.file("list" + std::to_string(n));
        ASSERT_EQ(savetbl(t, path.c_str(), label.c_str()), 0) << last_message();

        char *got_label = nullptr;
        Tbl *back = readtbl(path.c_str(), &got_label, 1);
        ASSERT_NE(back, nullptr) << last_message();
        EXPECT_TRUE(back->records);
        EXPECT_EQ(back->size, t->size);
        ASSERT_EQ(maxtbl(back), n);
        EXPECT_EQ(std::memcmp(back->data, t->data, static_cast<size_t>(n * t->size)), 0);
        EXPECT_EQ(take_string(got_label), label);

        Rec extra{42, "more"};  // what comes back is an ordinary, growable list
        pushtbl(back, &extra);
        EXPECT_EQ(static_cast<Rec *>(gettbl(back, n))->id, 42);
        freetbl(back, nullptr);
        freetbl(t, nullptr);
    }
    // Successful saves and reads must leave no message behind.
    EXPECT_EQ(elog_count(), 0);
}

TEST_F(TblFile, NoLabelReadsBackEmptyAndLabelIsOptional) {
    Tbl *t = sample(2);
    std::string path = dir.file("nolabel");
    ASSERT_EQ(savetbl(t, path.c_str(), nullptr), 0);
    char *label = nullptr;
    Tbl *back = readtbl(path.c_str(), &label, 1);
    ASSERT_NE(back, nullptr);
    // A null label is stored as an empty one, so the reader gets an empty string rather than null.
    EXPECT_EQ(take_string(label), "");
    freetbl(back, nullptr);

    back = readtbl(path.c_str(), nullptr, 1);  // the caller need not take the label
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(maxtbl(back), 2);
    freetbl(back, nullptr);
    freetbl(t, nullptr);
}

TEST_F(TblFile, LayoutIsTheDocumentedOne) {
    Tbl *t = sample(3);
    std::string path = dir.file("layout");
    ASSERT_EQ(savetbl(t, path.c_str(), "lbl"), 0);
    // Checks the test's own checksum against the well-known result for these nine digits before
    // relying on it below.
    ASSERT_EQ(crc32_bitwise("123456789"), 0xCBF43926u);  // the checksum is the common CRC-32
    std::string bytes = lgtest::read_file(path);
    // Header 36, label 3, three records of 16 and a checksum of 4 make 91 bytes, with no padding
    // between the parts.
    ASSERT_EQ(bytes.size(), 36 + 3 + 3 * sizeof(Rec) + 4);
    EXPECT_EQ(bytes.substr(0, 36), header(1, 3, sizeof(Rec), 3));
    EXPECT_EQ(bytes.substr(36, 3), "lbl");
    EXPECT_EQ(std::memcmp(bytes.data() + 39, t->data, 3 * sizeof(Rec)), 0);
    // The closing checksum covers everything before it, including the header and the header's own
    // checksum.
    EXPECT_EQ(get_le(bytes, bytes.size() - 4, 4), crc32_bitwise(bytes.substr(0, bytes.size() - 4)));
    freetbl(t, nullptr);
}

TEST_F(TblFile, SavingReplacesTheFileAndLeavesNoTemporary) {
    std::string path = dir.file("idx");
    // The second list is the shorter one, so leftovers of the first file would show in the count
    // or the size.
    Tbl *a = sample(5), *b = sample(2);
    ASSERT_EQ(savetbl(a, path.c_str(), "first"), 0);
    ASSERT_EQ(savetbl(b, path.c_str(), "second"), 0);
    char *label = nullptr;
    Tbl *back = readtbl(path.c_str(), &label, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(maxtbl(back), 2);
    EXPECT_EQ(take_string(label), "second");
    EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"idx"});
    freetbl(back, nullptr);
    freetbl(a, nullptr);
    freetbl(b, nullptr);
}

TEST_F(TblFile, ReadersNeverSeeAHalfWrittenFile) {
    // Writer processes replace the file over and over, each with a list of
    // its own whose every record and label carry the writer's number; a
    // reader at the same time must always find one whole list.
    std::string path = dir.file("shared");
    auto list_of = [](int writer, long n) {
        Tbl *t = inittbl(nullptr, n, 1, nullptr, sizeof(Rec));
        for (long i = 0; i < n; i++) {
            Rec r{};
            r.id = writer;
            pushtbl(t, &r);
        }
        return t;
    };
    Tbl *first = list_of(0, 10);
    // The file has to exist before the writers start, because the reader may get there before any
    // of them has saved.
    ASSERT_EQ(savetbl(first, path.c_str(), "0"), 0);
    freetbl(first, nullptr);

    const int writers = 4;
    std::vector<pid_t> pids;
    // Writers count from 1, since 0 marks the list saved beforehand.
    for (int w = 1; w <= writers; w++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Tbl *t = list_of(w, 2000 * w);  // lengths differ: a mix would show
            int bad = 0;
            for (int k = 0; k < 30; k++) bad += savetbl(t, path.c_str(), std::to_string(w).c_str()) != 0;
            // _exit skips the exit handlers and the stdio buffers inherited from the parent, so
            // the child does not act as a second test program.
            _exit(bad ? 1 : 0);
        }
        pids.push_back(pid);
    }
    std::vector<int> status(writers, -1);
    std::vector<bool> done(writers, false);
    int reads = 0;
    // Goes on until all writers have finished and at least 50 reads were made, even if the writers
    // are quick.
    for (bool running = true; running || reads < 50; reads++) {
        char *label = nullptr;
        Tbl *t = readtbl(path.c_str(), &label, 1);
        if (!t) {
            ADD_FAILURE() << "read " << reads << ": " << last_message();
            break;
        }
        // The label says whose list this is; the count and each record must then agree. Label 3
        // calls for 6000 records, all with id 3.
        int w = std::atoi(label);
        EXPECT_EQ(maxtbl(t), w == 0 ? 10 : 2000 * w);
        long wrong = 0;
        for (long i = 0; i < maxtbl(t); i++) wrong += static_cast<Rec *>(gettbl(t, i))->id != w;
        EXPECT_EQ(wrong, 0) << "records of another writer in writer " << w << "'s list";
        std::free(label);
        freetbl(t, nullptr);
        running = false;
        for (int i = 0; i < writers; i++) {
            if (done[static_cast<size_t>(i)]) continue;
            // WNOHANG returns 0 while the child is still running. A positive result means it has
            // been reaped and its status stored, so done keeps it from being waited for again.
            if (waitpid(pids[static_cast<size_t>(i)], &status[static_cast<size_t>(i)], WNOHANG) > 0)
                done[static_cast<size_t>(i)] = true;
            else
                running = true;
        }
    }
    // Writers are left over only when a failed read broke out of the loop. They are waited for
    // here so that none still writes into the directory during the checks below.
    for (int i = 0; i < writers; i++) {
        if (!done[static_cast<size_t>(i)]) waitpid(pids[static_cast<size_t>(i)], &status[static_cast<size_t>(i)], 0);
    }
    for (int st : status) EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    // Only the shared file may remain: each of the 120 saves must have disposed of its temporary.
    EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"shared"});
}

TEST_F(TblFile, FailedSaveKeepsTheOldFileAndRegistersTheReason) {
    Tbl *t = sample(4);
    // The name is taken by a directory: the rename fails after the data
    // were written, and the temporary must go.
    std::string blocked = dir.file("blocked");
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    // The file inside also shows that the directory keeps its content when the save fails.
    lgtest::write_file(blocked + "/keep", "x");
    EXPECT_EQ(savetbl(t, blocked.c_str(), "l"), -1);
    std::string msg = last_message();
    EXPECT_NE(msg.find(blocked), std::string::npos) << msg;
    EXPECT_NE(msg.find(std::strerror(EISDIR)), std::string::npos) << msg;  // the system's reason
    EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"blocked"});

    // Here the parent directories do not exist, so the reason is a different one, yet the message
    // must still name the path the caller gave.
    std::string missing = dir.file("no/such/dir/file");
    EXPECT_EQ(savetbl(t, missing.c_str(), "l"), -1);
    msg = last_message();
    EXPECT_NE(msg.find(missing), std::string::npos) << msg;
    EXPECT_NE(msg.find(std::strerror(ENOENT)), std::string::npos) << msg;

    // A pointer list holds addresses, which would mean nothing to another process, so savetbl
    // accepts record lists only.
    Tbl *pointers = newtbl(1);
    pushtbl(pointers, tag(1));
    std::string p = dir.file("pointers");
    EXPECT_EQ(savetbl(pointers, p.c_str(), "l"), -1);
    EXPECT_NE(last_message().find(p), std::string::npos);
    EXPECT_EQ(savetbl(nullptr, p.c_str(), "l"), -1);
    // Neither the pointer list nor the null list may leave a file behind, not even an empty one.
    EXPECT_EQ(lgtest::dir_entries(dir.path()), std::vector<std::string>{"blocked"});
    freetbl(pointers, nullptr);
    freetbl(t, nullptr);
}

TEST_F(TblFile, TruncatedFilesAreRefused) {
    Tbl *t = sample(10);
    std::string good = dir.file("good");
    ASSERT_EQ(savetbl(t, good.c_str(), "a label of some length"), 0);
    std::string bytes = lgtest::read_file(good);
    // The label is 22 bytes long, so the records begin at offset 58.
    const size_t label_end = 36 + 22;
    // The number of leading bytes kept, and the wording expected. The whole file has 222 bytes;
    // keeping 58 + 64 + 3 = 125 ends three bytes into the fifth record.
    struct Cut {
        size_t keep;
        const char *what;
    } cuts[] = {
        {0, "is empty"},
        {5, "truncated"},                       // inside the magic
        {20, "truncated"},                      // inside the header
        {36, "truncated"},                      // the header alone
        {40, "truncated"},                      // inside the label
        {label_end + sizeof(Rec) * 4 + 3, "truncated"},  // inside a record
        {bytes.size() - 4, "truncated"},       // the checksum missing
        {bytes.size() - 1, "truncated"},       // the checksum cut
    };
    for (const Cut &c : cuts) {
        std::string path = dir.file("cut" + std::to_string(c.keep));
        lgtest::write_file(path, bytes.substr(0, c.keep));
        expect_refused(path, c.what, "cut at " + std::to_string(c.keep));
    }
    freetbl(t, nullptr);
}

TEST_F(TblFile, DamagedFilesAreRefused) {
    Tbl *t = sample(10);
    std::string good = dir.file("good");
    ASSERT_EQ(savetbl(t, good.c_str(), "label"), 0);
    const std::string bytes = lgtest::read_file(good);
    // One offset for each part of the file. The label's 5 bytes start at 36 and the records at 41,
    // so 36 + 5 + 20 = 61 is the first name byte of the second record.
    struct Flip {
        size_t at;
        const char *where;
    } flips[] = {
        {9, "version"},        {13, "label length"}, {17, "record size"}, {25, "count"},
        {33, "header checksum"}, {38, "label"},       {36 + 5 + 20, "record"}, {bytes.size() - 2, "checksum"},
    };
    for (const Flip &f : flips) {
        std::string damaged = bytes;
        // Flips a single bit. At offset 9 it turns version 1 into 4097, yet the message must say
        // damaged and not name a version, so the header checksum has to be tested before the
        // fields are believed.
        damaged[f.at] = static_cast<char>(damaged[f.at] ^ 0x10);
        std::string path = dir.file(std::string("flip_") + std::to_string(f.at));
        lgtest::write_file(path, damaged);
        expect_refused(path, "damaged", std::string("flipped ") + f.where);
    }

    std::string longer = dir.file("longer");
    // The header fixes the exact file size, so surplus bytes count as damage just as missing ones
    // count as truncation.
    lgtest::write_file(longer, bytes + "x");
    expect_refused(longer, "damaged", "one byte too many");
    freetbl(t, nullptr);
}

TEST_F(TblFile, ForeignAndMissingFilesAreRefused) {
    std::string text = dir.file("arrival");
    // The text is shorter than a header, but its first byte already differs from the magic, so it
    // must be called foreign and not truncated.
    lgtest::write_file(text, "AAK   BHZ   704371900.00000\n");
    expect_refused(text, "is not a record list file", "a table file");

    std::string one = dir.file("one");
    lgtest::write_file(one, "\x89");  // a prefix of the magic: taken as cut short
    expect_refused(one, "truncated", "one byte of magic");

    std::string missing = dir.file("missing");
    expect_refused(missing, "can't open", "missing file");
    // The file is read a second time to look for the system's reason, since each call checks for
    // one piece of text.
    expect_refused(missing, std::strerror(ENOENT), "missing file");

    expect_refused(dir.path(), "not a regular file", "a directory");

    std::string newer = dir.file("newer");
    // The header checksum is right, so the reader gets as far as the version and must name it
    // instead of reporting damage.
    lgtest::write_file(newer, header(2, 0, 8, 0) + std::string(4, '\0'));
    expect_refused(newer, "format version 2", "a later version");
}

TEST_F(TblFile, AbsurdSizesAreRefusedBeforeAllocating) {
    // Headers whose own checksum is right but whose sizes are not: each must
    // be refused from the header and the file size alone.
    struct Case {
        // Each file is 40 bytes: a header and four more. A count of 2^61 times 8 is 2^64, which
        // wraps to 0 in 64 bits and would match that size exactly, as would five records of size
        // zero. The count therefore needs an overflow check and the record size a check of its
        // own. 1024 times 2^40 does fit in 64 bits and is refused for exceeding the file.
        std::string bytes;
        const char *what;
        const char *name;
    } cases[] = {
        {header(1, 0, 0, 5) + std::string(4, '\0'), "record size", "zero record size"},
        {header(1, 0, uint64_t{1} << 40, 0) + std::string(4, '\0'), "record size", "huge record size"},
        {header(1, 0, 8, uint64_t{1} << 61) + std::string(4, '\0'), "can't be in one file", "count overflows"},
        {header(1, 0, 1024, uint64_t{1} << 40) + std::string(4, '\0'), "truncated", "count beyond the file"},
        {header(1, 0xFFFFFFFFu, 8, 0) + std::string(4, '\0'), "truncated", "label beyond the file"},
    };
    for (const Case &c : cases) {
        std::string path = dir.file(c.name);
        lgtest::write_file(path, c.bytes);
        expect_refused(path, c.what, c.name);
    }
}

TEST_F(TblFile, LabelWithNulIsDamage) {
    // The explicit length 3 keeps the NUL and the b; built from the bare literal, the string would
    // end after the a.
    std::string bytes = header(1, 3, 4, 1) + std::string("a\0b", 3) + "abcd";
    // Room for the closing checksum is added first, and the checksum is then taken over all but
    // those four bytes. With both checksums right, only the check for NUL can refuse the file.
    bytes.resize(bytes.size() + 4);
    put_le(bytes, bytes.size() - 4, crc32_bitwise(bytes.substr(0, bytes.size() - 4)), 4);
    std::string path = dir.file("nul");
    lgtest::write_file(path, bytes);
    expect_refused(path, "NUL", "NUL in the label");

    // The same file with a clean label is accepted: the refusal above is
    // for the NUL, not for a fault in how the file was made.
    bytes[37] = '-';
    // The header checksum does not cover the label, so after the change only the closing one has
    // to be made again.
    put_le(bytes, bytes.size() - 4, crc32_bitwise(bytes.substr(0, bytes.size() - 4)), 4);
    lgtest::write_file(path, bytes);
    char *label = nullptr;
    Tbl *t = readtbl(path.c_str(), &label, 1);
    ASSERT_NE(t, nullptr) << last_message();
    EXPECT_EQ(take_string(label), "a-b");
    // The record is four bytes without a terminator, so the length is given explicitly.
    EXPECT_EQ(std::string(static_cast<char *>(gettbl(t, 0)), 4), "abcd");
    freetbl(t, nullptr);
}

}  // namespace
