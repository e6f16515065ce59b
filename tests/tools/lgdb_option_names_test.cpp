// The option names lgdb's own code reads are checked against the command's
// table: a misspelt one, or one of another command, stops lgdb at once
// instead of reading as an option never given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lgdb.h"

namespace {

// Fills an lgdb::Args by hand for the command show and reads it back through value, has and
// values, with no command line parsed. Names in the command's table must give what was stored, in
// order for a repeated option, or report it as not given. Names outside the table, or a flag read
// for a value, must end the process with a message.
lgdb::Args show_args(std::vector<std::pair<std::string, std::string>> options) {
    lgdb::Args args;
    args.command = lgdb::find_command("show");
    EXPECT_NE(args.command, nullptr);
    args.options = std::move(options);
    return args;
}

TEST(LgdbOptionNames, NamesOfTheTableReadWhatWasGiven) {
    const lgdb::Args args = show_args({{"--format", "csv"}, {"--epoch", ""}, {"--join", "assoc"}, {"--join", "arrival"}});
    EXPECT_STREQ(args.value("--format"), "csv");
    // A name in the table that was not given yields null, which sets it apart from a name the
    // table lacks.
    EXPECT_EQ(args.value("--limit"), nullptr);
    EXPECT_TRUE(args.has("--epoch"));
    EXPECT_TRUE(args.has("--format"));
    EXPECT_FALSE(args.has("--no-header"));
    EXPECT_EQ(args.values("--join"), (std::vector<std::string>{"assoc", "arrival"}));
    EXPECT_TRUE(args.values("--sort").empty());
}

TEST(LgdbOptionNamesDeathTest, ANameTheTableDoesNotHoldStopsLgdb) {
    // In this style the child process runs the test binary afresh up to the statement that should
    // die, instead of carrying on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const lgdb::Args args = show_args({{"--format", "csv"}, {"--limit", "3"}});
    struct Case {
        const char *what;
        std::function<void()> read;
        const char *message;
    } cases[] = {
        {"a misspelt value option", [&] { (void)args.value("--fromat"); },
         "show reads the option --fromat, which is not in its table"},
        {"a misspelt flag", [&] { (void)args.has("--limt"); }, "show reads the option --limt, which is not in its table"},
        {"a misspelt repeatable option", [&] { (void)args.values("--jion"); },
         "show reads the option --jion, which is not in its table"},
        {"an option of another command", [&] { (void)args.has("--outer"); },
         "show reads the option --outer, which is not in its table"},
        {"a flag read for its value", [&] { (void)args.value("--epoch"); },
         "show reads the option --epoch, which takes no value there"},
    };
    // The read happens in a child process, so the loop goes on after each death.
    for (const Case &c : cases) EXPECT_DEATH(c.read(), c.message) << c.what;
}

}  // namespace
