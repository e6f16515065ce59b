// Bounds on what a short expression may cost or reach: the repetition a
// regular expression may call for, and the switch that keeps expressions
// from running programs and reading files.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "child_process.h"
#include "eval_fixture.h"

namespace {

using lgtest::Outcome;
using lgtest::take_messages;

class ExprBounds : public lgtest::EvalDatabase {
  protected:
    void TearDown() override {
        dbset(db, dbEXPR_NO_EXTERNAL, nullptr);
        lgtest::EvalDatabase::TearDown();
    }
};

TEST_F(ExprBounds, RepetitionInPatternsIsBoundedBeforeCompiling) {
    const struct {
        std::string pattern;
        bool allowed;
    } cases[] = {
        {"a{1,1000}", true},
        {"a{1,1001}", false},
        {"a{1000}", true},
        {"a{1000,}", true},
        {"a{1001,}", false},
        {"(a{1,100}){1,10}", true},
        {"(a{1,100}){1,11}", false},
        {"(a{1,1000}){1,1000}", false},        // took seconds and gigabytes unchecked
        {"((a{1,10}){1,10}){1,10}", true},
        {"((a{1,10}){1,10}){1,11}", false},
        {"x{1,500}y{1,500}", true},            // side by side, counts add
        {"x{1,500}y{1,501}", false},
        {"(ab){1,500}", true},                 // the operand's parts count
        {"(ab){1,501}", false},
        {"(a|b|c){1,333}", true},
        {"(a|b|c){1,334}", false},
        {"[a-z{}]{1,1000}", true},             // a bracket is one part
        {"\\{1,5000\\}", true},                // escaped braces are text
        {std::string(3000, 'x'), true},        // text alone costs no copies
        {"a*b+c?(de)*", true},
        {"ST[0-9]{2}", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        const Outcome o = eval("sta =~ /" + c.pattern + "/", "arrival", 0);
        if (c.allowed) {
            EXPECT_EQ(o.compiled, dbBOOLEAN) << o.messages;
        } else {
            EXPECT_EQ(o.compiled, dbINVALID);
            EXPECT_EQ(o.messages.rfind("'" + c.pattern + "' failed to compile: its repetition counts call for ", 0), 0u)
                << o.messages;
            EXPECT_NE(o.messages.find("more than the 1000 allowed"), std::string::npos) << o.messages;
        }
    }
    // patsub patterns are held to the same bound.
    const Outcome sub = eval("patsub(sta, 'a{1,1001}', 'x')", "arrival", 0);
    EXPECT_EQ(sub.compiled, dbINVALID);
    EXPECT_NE(sub.messages.find("more than the 1000 allowed"), std::string::npos) << sub.messages;
}

TEST_F(ExprBounds, ExternalProgramsAndFilesCanBeSwitchedOff) {
    const std::string file = dir.file("included");
    lgtest::write_file(file, "nass + 1");
    const struct {
        std::string text;
        std::string refused;
    } cases[] = {
        {"['echo' 'hi']", "running a program [ ... ] is switched off"},
        {"['sh' '-c' 'exit 0'] == ''", "running a program [ ... ] is switched off"},
        {"[|'cat']", "a pipe [| ... ] is switched off"},
        {"@" + file, "reading the file '" + file + "' with @ is switched off"},
    };
    // Allowed by default, refused while switched off, allowed again after.
    for (const void *state : {static_cast<const void *>(nullptr), static_cast<const void *>("off"),
                              static_cast<const void *>(nullptr)}) {
        ASSERT_EQ(dbset(db, dbEXPR_NO_EXTERNAL, const_cast<void *>(state)), 0);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text + (state ? " (off)" : " (on)"));
            const Outcome o = eval(c.text, "origin", 0);
            if (!state) {
                EXPECT_NE(o.compiled, dbINVALID) << o.messages;
                continue;
            }
            EXPECT_EQ(o.compiled, dbINVALID);
            EXPECT_NE(o.messages.find(c.refused), std::string::npos) << o.messages;
            EXPECT_NE(o.messages.find("expressions may not run programs or read files"), std::string::npos)
                << o.messages;
        }
    }
    // What reaches nothing outside still compiles while switched off.
    ASSERT_EQ(dbset(db, dbEXPR_NO_EXTERNAL, const_cast<char *>("off")), 0);
    const Outcome plain = eval("nass + 1", "origin", 0);
    EXPECT_EQ(plain.compiled, dbINTEGER) << plain.messages;
}

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitWorks = false;  // the sanitizer reserves terabytes of shadow
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// The process's address space now, in bytes.
size_t address_space() {
    const std::string status = lgtest::read_file("/proc/self/status");
    const size_t at = status.find("VmSize:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 7)) * 1024;
}

// Each operand of a concatenation is freed once it is used: 20,000 links of
// a six-character field make a text of 120,000 bytes, and the evaluation
// stays within a few megabytes of that instead of 1.2 GB of intermediates.
TEST_F(ExprBounds, ALongConcatenationChainHoldsOnlyTheValuesInUse) {
    if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "address-space limits don't hold under the sanitizer";
    std::string chain = "sta";
    for (int i = 1; i < 20000; i++) chain += " . sta";
    Expression *tree = nullptr;
    ASSERT_EQ(dbex_compile(table("arrival"), chain.data(), &tree, 0), dbSTRING) << take_messages();
    Dbptr rec = record("arrival", 0);
    char sta[16] = "";
    ASSERT_EQ(dbgetv(rec, nullptr, "sta", sta, nullptr), 0);
    const int status = lgtest::in_child([&] {
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = address_space() + (128UL << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 10;
        char *value = nullptr;
        if (dbex_eval(rec, tree, 0, &value) == dbINVALID) return 11;
        const bool right = value && std::strlen(value) == 20000 * std::strlen(sta) &&
                           std::strncmp(value, sta, std::strlen(sta)) == 0;
        std::free(value);
        return right ? 0 : 12;
    });
    // Out of memory would end the child with status 1.
    EXPECT_EQ(status, 0);
    dbex_free(tree);
}

}  // namespace
