// The text builder: pieces pushed through a handle that starts at 0, then
// handed over or dropped by popstr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lg/host.h"

namespace {

std::string pop(void **b) {
    char *s = popstr(b, 1);
    std::string out = s ? s : "(null)";
    std::free(s);
    return out;
}

TEST(StrBuild, PiecesJoinInOrder) {
    void *b = nullptr;
    pushstr(&b, "sta");
    ASSERT_NE(b, nullptr);
    pushstrc(&b, '.');
    pushstr(&b, "");
    pushstr(&b, nullptr);
    pushstrn(&b, "chanXXXX", 4);
    pushstrn(&b, "ab", 10);  // stops at the end of the text
    pushstrn(&b, "zz", 0);
    pushstrn(&b, "zz", -3);
    EXPECT_EQ(pop(&b), "sta.chanab");
    EXPECT_EQ(b, nullptr);  // the handle is released and reusable
    pushstr(&b, "again");
    EXPECT_EQ(pop(&b), "again");
}

TEST(StrBuild, NothingPushedGivesEmptyText) {
    void *b = nullptr;
    char *s = popstr(&b, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    std::free(s);
    EXPECT_EQ(b, nullptr);
}

TEST(StrBuild, DroppingReleasesWithoutText) {
    void *b = nullptr;
    pushstr(&b, "discarded");
    EXPECT_EQ(popstr(&b, 0), nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(popstr(&b, 0), nullptr);  // nothing to drop
}

TEST(StrBuild, GrowsFarPastItsFirstRoom) {
    void *b = nullptr;
    std::string want;
    for (int i = 0; i < 5000; i++) {
        std::string piece = std::to_string(i) + ",";
        if (i % 3 == 0) {
            for (char c : piece) pushstrc(&b, c);
        } else {
            pushstr(&b, piece.c_str());
        }
        want += piece;
    }
    EXPECT_EQ(pop(&b), want);
}

}  // namespace
