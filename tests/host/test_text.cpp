// Text helpers: fixed-width and terminated copies, trimming, blank tests,
// joining, NULL-tolerant comparison and the Fortran text conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/host.h"

// sncopy fills exactly n bytes, padding with blanks or cutting, and adds no terminator; szcopy and
// copystrip add one, so their target needs n + 1 bytes. "ABCDEFGH" with n = 4 gives "ABCD" from
// all three.
TEST(Text, FixedWidthAndTerminatedCopies) {
    struct Case {
        const char *src;
        long n;
        std::string sn, sz, strip;  // sncopy (exactly n bytes), szcopy, copystrip
    } cases[] = {
        {"AAK", 6, "AAK   ", "AAK", "AAK"},
        {"ABCDEFGH", 4, "ABCD", "ABCD", "ABCD"},
        {"AB  ", 4, "AB  ", "AB  ", "AB"},
        {"AB  CD", 4, "AB  ", "AB  ", "AB"},  // stripping sees only the n copied
        {"  x \t\n", 10, "  x \t\n    ", "  x \t\n", "  x"},
        {"", 3, "   ", "", ""},
        {"xyz", 0, "", "", ""},
    };
    for (const Case &c : cases) {
        char buf[32];
        // The '#' fill turns buf[n] into a guard byte that shows whether sncopy stays inside its
        // width.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(sncopy(buf, c.src, c.n), buf);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(c.n)), c.sn) << c.src;
        // Checked before szcopy runs, because szcopy may put its terminator at this same byte: for
        // n = 4 and "ABCDEFGH" that is buf[4].
        EXPECT_EQ(buf[c.n], '#') << "sncopy wrote past the width: " << c.src;
        EXPECT_STREQ(szcopy(buf, c.src, c.n), c.sz.c_str()) << c.src;
        EXPECT_STREQ(copystrip(buf, c.src, c.n), c.strip.c_str()) << c.src;
    }
    // A fixed-width source need not be terminated: nothing past n is read.
    char field[4] = {'S', 'T', ' ', ' '};
    char out[8];
    EXPECT_STREQ(copystrip(out, field, 4), "ST");
    // Only copystrip drops trailing blanks; szcopy keeps the one blank that falls within the three
    // bytes.
    EXPECT_STREQ(szcopy(out, field, 3), "ST ");
}

TEST(Text, TrimAndBlankTests) {
    struct Case {
        const char *in, *trimmed;
        bool blank;
    } cases[] = {
        {"  a b  ", "a b", false}, {"\t\nx\r", "x", false}, {"", "", true},
        {" \t\n ", "", true},      {"x", "x", false},       {"  lead", "lead", false},
    };
    for (const Case &c : cases) {
        char buf[32];
        // strtrim works in place, so the literal is first copied to writable memory. It returns
        // the start of the buffer even when leading blanks go, which means the remaining text
        // moves to the front.
        std::strcpy(buf, c.in);
        EXPECT_EQ(strtrim(buf), buf);
        EXPECT_STREQ(buf, c.trimmed);
        EXPECT_EQ(blank(c.in) != 0, c.blank) << '"' << c.in << '"';
        EXPECT_EQ(whitespace(c.in) != 0, c.blank) << '"' << c.in << '"';
    }
    EXPECT_NE(blank(nullptr), 0);
    EXPECT_NE(whitespace(nullptr), 0);
}

TEST(Text, OkstrStrconcatMemdup) {
    EXPECT_STREQ(okstr(nullptr), "(null)");
    const char *s = "site";
    // A pointer comparison: a non-null text comes back as the same pointer, not as a copy, so the
    // result of okstr must not be freed.
    EXPECT_EQ(okstr(s), s);

    // The null pointer ends the argument list. The joined text is newly allocated and the caller
    // frees it, even when it is empty.
    char *c = strconcat("dbopen", " ", "site", nullptr);
    EXPECT_STREQ(c, "dbopen site");
    free(c);
    c = strconcat("", nullptr);
    EXPECT_STREQ(c, "");
    free(c);

    // The embedded zero bytes show that memdup goes by the size given; a string copy would stop
    // after 'a'.
    const char bytes[] = {'a', '\0', 'b', '\0', 'c'};
    void *d = memdup(bytes, sizeof bytes);
    ASSERT_NE(d, static_cast<const void *>(bytes));
    EXPECT_EQ(std::memcmp(d, bytes, sizeof bytes), 0);
    free(d);
    d = memdup(bytes, 0);  // a valid, releasable pointer
    EXPECT_NE(d, nullptr);
    free(d);
}

TEST(Text, NstrcmpOrdersNullFirst) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {nullptr, nullptr, 0}, {nullptr, "", -1}, {"", nullptr, 1}, {"a", "b", -1},
        {"b", "a", 1},         {"ab", "ab", 0},   {"a", "ab", -1},
    };
    for (const Case &c : cases) {
        int r = nstrcmp(c.a, c.b);
        // Only the sign of the result is relied on, reduced here to -1, 0 or 1. okstr keeps null
        // pointers out of the output stream.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << okstr(c.a) << " vs " << okstr(c.b);
    }
}

TEST(Text, FortranTextsBothWays) {
    struct Case {
        std::string fortran;  // fixed length, blank-padded
        std::string c;        // the C text it stands for
    } cases[] = {
        {"origin    ", "origin"}, {"  lead  ", "  lead"}, {"full", "full"}, {"    ", ""}, {"", ""},
    };
    for (const Case &c : cases) {
        long n = static_cast<long>(c.fortran.size());
        char *s = newcs(c.fortran.data(), n);
        EXPECT_STREQ(s, c.c.c_str()) << '"' << c.fortran << '"';
        free(s);
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        EXPECT_STREQ(fs2cs(buf, c.fortran.data(), n), c.c.c_str());

        // The refill is needed because fs2cs has just written here: for "full" its terminator sits
        // at buf[4], the guard byte checked below.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(cs2fs(buf, c.c.c_str(), n), buf);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.fortran);
        EXPECT_EQ(buf[n], '#') << "cs2fs wrote past the length";
    }
    // A C text longer than the Fortran variable is cut to it.
    char var[4];
    cs2fs(var, "arrival", 4);
    // The length is given explicitly because cs2fs leaves no terminator in a full variable.
    EXPECT_EQ(std::string(var, 4), "arri");
}
