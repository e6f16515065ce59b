// The one read of a field's text as a value: every form of text of every
// type reads as dbd2c reads it, whether the read takes the plain number in
// place or converts a copy, and a field that has left its file reads as
// nothing, with the caller's value and text untouched.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "access_fixture.h"
#include "storage/field_read.h"

namespace {

using lg_storage::FieldRead;
using lgtest::take_messages;

struct TextCase {
    const char *text;  // the whole field
    int type;
};

// Plain numbers, numbers only the full conversion reads, texts that are no
// number, and every type the conversion knows or refuses.
const TextCase kCases[] = {
    {"   12.5 ", dbREAL},
    {"-0.125", dbREAL},
    {"1.5e3   ", dbREAL},
    {"\t7.25", dbREAL},
    {"  3.5x  ", dbREAL},
    {"        ", dbREAL},
    {"12345678901234567.5", dbREAL},
    {"0.1000000000000000055511151231257827", dbREAL},
    {"  1296474900.50000", dbTIME},
    {"                -", dbTIME},
    {"                 ", dbTIME},
    {"2011/01/31       ", dbTIME},
    {"no date at all", dbTIME},
    {"      42", dbINTEGER},
    {"-17abc  ", dbINTEGER},
    {"+5", dbINTEGER},
    {"1234567890123456789", dbINTEGER},
    {"", dbINTEGER},
    {"2006347 ", dbYEARDAY},
    {"AAK   ", dbSTRING},
    {"  a b  \t ", dbSTRING},
    {"x", dbBOOLEAN},
};

// dbd2c's answer for the text, read from a terminated copy.
struct Answer {
    int status = 0;
    Dbvalue value{};
    std::string log;
};

Answer converted(const TextCase &c) {
    std::string copy = c.text;
    Answer a;
    a.status = dbd2c(copy.data(), static_cast<int>(copy.size()), &a.value, c.type);
    a.log = take_messages();
    return a;
}

// The value bits the type keeps, or the text for a string.
std::string kept(int type, const Dbvalue &v) {
    switch (type) {
    case dbREAL:
    case dbTIME: return std::string(reinterpret_cast<const char *>(&v.d), sizeof v.d);
    case dbINTEGER:
    case dbYEARDAY: return std::string(reinterpret_cast<const char *>(&v.i), sizeof v.i);
    case dbSTRING: return v.s;
    default: return "";
    }
}

class FieldReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(lg_storage::bus_guard_install(), 0);
        elog_clear_register(0);
    }
    void TearDown() override { elog_clear_register(0); }
};

TEST_F(FieldReadTest, EveryTextReadsAsTheConversionReadsIt) {
    for (const TextCase &c : kCases) {
        SCOPED_TRACE(std::string("'") + c.text + "' as type " + std::to_string(c.type));
        const Answer expected = converted(c);
        const long width = static_cast<long>(std::strlen(c.text));
        // In memory, as a record of a table file is, and not terminated.
        std::string field = std::string(c.text) + "99";
        struct Reader {
            const char *what;
            FieldRead (*read)(const char *, long, int, Dbvalue *, char *);
        };
        const Reader readers[] = {{"in place", lg_storage::read_field_value},
                                  {"from bytes that cannot fault", lg_storage::text_value}};
        for (const Reader &r : readers) {
            Dbvalue value{};
            char out[64];
            std::memset(out, 'z', sizeof out);
            const FieldRead read = r.read(field.data(), width, c.type, &value, out);
            EXPECT_EQ(read, expected.status == 0 ? FieldRead::read : FieldRead::refused) << r.what;
            if (c.type == dbSTRING) {
                EXPECT_STREQ(out, expected.value.s) << r.what;
            } else {
                EXPECT_EQ(kept(c.type, value), kept(c.type, expected.value)) << r.what;
            }
            EXPECT_EQ(take_messages(), expected.log) << r.what;
        }
    }
}

// A page of a file that is then cut to nothing: touching it raises SIGBUS.
class VanishedPage {
  public:
    explicit VanishedPage(const std::string &path, const std::string &text) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, 4096) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0) return;
        void *p = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED && ftruncate(fd, 0) == 0) page_ = static_cast<char *>(p);
        ::close(fd);
    }
    ~VanishedPage() {
        if (page_) munmap(page_, 4096);
    }
    const char *get() const { return page_; }

  private:
    char *page_ = nullptr;
};

TEST_F(FieldReadTest, AFieldThatLeftItsFileReadsAsNothing) {
    lgtest::TempDir dir;
    for (const TextCase &c : kCases) {
        if (!*c.text) continue;  // reads no byte
        SCOPED_TRACE(std::string("'") + c.text + "' as type " + std::to_string(c.type));
        VanishedPage page(dir.file("cut"), c.text);
        ASSERT_NE(page.get(), nullptr);
        Dbvalue value;
        std::memset(&value, 0x5a, sizeof value);
        char out[64] = "untouched";
        EXPECT_EQ(lg_storage::read_field_value(page.get(), static_cast<long>(std::strlen(c.text)), c.type, &value,
                                               out),
                  FieldRead::shrunk);
        EXPECT_STREQ(out, "untouched");
        for (size_t i = 0; i < sizeof value; i++) ASSERT_EQ(reinterpret_cast<unsigned char *>(&value)[i], 0x5a) << i;
        EXPECT_EQ(take_messages(), "") << "the caller names what is gone";
    }
}

}  // namespace
