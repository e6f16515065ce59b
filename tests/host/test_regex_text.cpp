// Regular expressions on texts: search and whole-text match through a
// caller's Hook (reused, recompiled on a new pattern, replaced when made
// for something else), bad patterns, and substitution.
#include <gtest/gtest.h>
#include <regex.h>

#include <cstdlib>
#include <string>

#include "lg/host.h"

namespace {

std::string sub(const char *s, const char *pattern, const char *repl) {
    regex_t re;
    EXPECT_EQ(regcomp(&re, pattern, REG_EXTENDED), 0) << pattern;
    char buf[1024];
    std::string out = patsub(s, &re, repl, buf);
    regfree(&re);
    return out;
}

std::string log_text() {
    char *s = elog_string(0);
    std::string out = s;
    free(s);
    return out;
}

}  // namespace

TEST(Regex, StrcontainsFindsTheLeftmostLongestMatch) {
    struct Case {
        const char *s, *re;
        int found, start, len;
    } cases[] = {
        {"station AAK", "A+K", 1, 8, 3}, {"abc", "x", 0, -1, -1},  {"abc", "^b", 0, -1, -1},
        {"abc", "", 1, 0, 0},            {"", "a*", 1, 0, 0},       {"BHZ BHN", "BH[NE]", 1, 4, 3},
        {"xabab", "(ab)+", 1, 1, 4},     {"ab", "a|ab", 1, 0, 2},
    };
    for (const Case &c : cases) {
        Hook *h = nullptr;
        int start = -1, len = -1;
        EXPECT_EQ(strcontains(c.s, c.re, &h, &start, &len), c.found) << c.s << " ~ " << c.re;
        EXPECT_EQ(start, c.start) << c.s << " ~ " << c.re;
        EXPECT_EQ(len, c.len) << c.s << " ~ " << c.re;
        free_hook(&h);
    }
    // No hook, no match position wanted.
    EXPECT_EQ(strcontains("abc", "b", nullptr, nullptr, nullptr), 1);
}

TEST(Regex, StrmatchesNeedsTheWholeText) {
    struct Case {
        const char *s, *re;
        int want;
    } cases[] = {
        {"AB", "AB", 1},    {"ABC", "AB", 0},       {"ABC", "AB.*", 1}, {"xAB", "AB", 0},
        {"ab", "a|ab", 1},  {"", "", 1},            {"", "x*", 1},      {"BHZ", "BH[ZNE]", 1},
        {"abab", "(ab)*", 1}, {"abcab", "(ab)*", 0},
    };
    Hook *h = nullptr;  // one hook across changing patterns
    for (const Case &c : cases) EXPECT_EQ(strmatches(c.s, c.re, &h), c.want) << c.s << " ~ " << c.re;
    free_hook(&h);
}

TEST(Regex, TheHookKeepsTheCompiledPatternUntilThePatternChanges) {
    Hook *h = nullptr;
    ASSERT_EQ(strmatches("AAK", "A+K", &h), 1);
    ASSERT_NE(h, nullptr);
    Hook *first = h;
    void *compiled = h->p;
    EXPECT_EQ(strmatches("AK", "A+K", &h), 1);
    EXPECT_EQ(strcontains("xAAKx", "A+K", &h, nullptr, nullptr), 1);
    EXPECT_EQ(h, first);
    EXPECT_EQ(h->p, compiled);

    // A new pattern is compiled into the same hook and really used.
    EXPECT_EQ(strmatches("AAK", "B+", &h), 0);
    EXPECT_EQ(strmatches("BBB", "B+", &h), 1);
    EXPECT_EQ(h, first);
    // Back to the first pattern: its meaning, not the cached one's.
    EXPECT_EQ(strmatches("BBB", "A+K", &h), 0);
    free_hook(&h);
    EXPECT_EQ(h, nullptr);
}

TEST(Regex, AHookMadeForSomethingElseIsReplaced) {
    static int released = 0;
    Hook *h = new_hook([](void *p) {
        released++;
        free(p);
    });
    h->type = 7;
    h->p = malloc(8);
    EXPECT_EQ(strcontains("abc", "b", &h, nullptr, nullptr), 1);
    EXPECT_EQ(released, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(strmatches("abc", "a.c", &h), 1);
    free_hook(&h);
}

TEST(Regex, ABadPatternRegistersTheSystemsExplanation) {
    elog_clear_register(0);
    Hook *h = nullptr;
    int start = 42;
    EXPECT_EQ(strcontains("abc", "a(b", &h, &start, nullptr), -1);
    EXPECT_EQ(start, 42);
    regex_t probe;
    int code = regcomp(&probe, "a(b", REG_EXTENDED);
    ASSERT_NE(code, 0);
    char why[256];
    regerror(code, &probe, why, sizeof why);
    std::string log = log_text();
    EXPECT_NE(log.find("a(b"), std::string::npos) << log;
    EXPECT_NE(log.find(why), std::string::npos) << log;

    // The hook survives a bad pattern and serves the next good one.
    EXPECT_EQ(strmatches("abc", "[", &h), -1);
    EXPECT_EQ(strmatches("abc", "abc", &h), 1);
    EXPECT_EQ(strmatches("abc", "a(b", nullptr), -1);
    EXPECT_EQ(elog_count(), 3);
    free_hook(&h);
    elog_clear_register(0);
}

TEST(Regex, PatsubReplacesEveryMatch) {
    struct Case {
        const char *s, *re, *repl, *want;
    } cases[] = {
        {"AAK", "A", "B", "BBK"},
        {"AAK", "A(.*)", "B", "B"},
        {"AAK", "A(.*)", "<\\1>", "<AK>"},
        {"BHZ", "BH(.)", "HH\\1", "HHZ"},
        {"abc", "b", "[&]", "a[b]c"},
        {"abc", "b", "\\&", "a&c"},
        {"abc", "b", "\\\\", "a\\c"},
        {"2001-01-02", "([0-9]+)-([0-9]+)-([0-9]+)", "\\3/\\2/\\1", "02/01/2001"},
        {"abc", "(x)?b", "[\\1]", "a[]c"},  // a group that took no part is empty
        {"abc", "x*", "-", "-a-b-c-"},
        {"baaac", "a*", "x", "xbxcx"},
        {"abab", "^ab", "X", "Xab"},  // ^ anchors at the text's start only
        {"none", "z", "y", "none"},
        {"", "^", "S", "S"},
    };
    for (const Case &c : cases) EXPECT_EQ(sub(c.s, c.re, c.repl), c.want) << c.s << " s/" << c.re << "/" << c.repl;
}

TEST(Regex, PatsubCutsTheResultToItsBuffer) {
    std::string s(600, 'a');
    std::string out = sub(s.c_str(), "a", "bb");
    EXPECT_EQ(out, std::string(1023, 'b'));
    // The rest of the text after the last replacement is cut too.
    std::string t = std::string(10, 'x') + std::string(2000, 'y');
    EXPECT_EQ(sub(t.c_str(), "x", "z"), std::string(10, 'z') + std::string(1013, 'y'));
}
