// lgdb --no-exec: expressions from the command line may neither run
// programs nor read files; without it they may, as the help says.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_copy.h"

namespace lgtest {
namespace {

// Runs two expressions, one that starts a shell and one that reads a file with @, first with
// --no-exec and then without. With the switch each must fail, print nothing and name what is
// switched off; without it the same arguments must succeed. The shell's expression appends a line
// to a file, so the file itself shows whether and how often it ran.
TEST(LgdbNoExec, ProgramsAndFilesInExpressionsAreRefusedOnlyWithTheSwitch) {
    DemoCopy demo;
    const std::string out = demo.dir().file("out.txt");
    const std::string run_shell = "[\"sh\" \"-c\" \"echo x >> " + out + "\"] == \"\"";
    const std::string included = demo.dir().file("expr");
    write_file(included, "lat > 40");
    const struct {
        std::vector<std::string> args;
        std::string refused;
    } cases[] = {
        {{"show", demo.db() + ".site", "sta", "--where", run_shell}, "running a program [ ... ] is switched off"},
        {{"eval", demo.db() + ".site", "@" + included}, "reading the file '" + included + "' with @ is switched off"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Starts each case without the file: one left over would look like a program that ran, and
        // its lines would add to the count of 20.
        std::filesystem::remove(out);
        std::vector<std::string> refused_args{"--no-exec"};
        refused_args.insert(refused_args.end(), c.args.begin(), c.args.end());
        const Outcome refused = lgdb(refused_args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find(c.refused), std::string::npos) << refused.err;
        // An error message alone would not prove that the shell was kept from running.
        EXPECT_FALSE(std::filesystem::exists(out));

        const Outcome allowed = lgdb(c.args);
        EXPECT_EQ(allowed.status, 0) << allowed.err;
        EXPECT_NE(allowed.out, "");
        // The shell ran once for each of the 20 sites.
        if (c.args[0] == "show") {
            EXPECT_EQ(lines_of(read_file(out)).size(), 20u);
        }
    }

    const Outcome help = lgdb({"--help"});
    EXPECT_NE(help.out.find("--no-exec refuses both"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("@FILE"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace lgtest
