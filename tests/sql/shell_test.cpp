// The stock sqlite3 shell loads the extension by its path alone (SQLite
// finds the entry point from the file name) and queries the demo.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "sql_fixture.h"

namespace {

// What the shell prints for script, standard error included; *status its
// exit status (1 after an error).
std::string shell(const lgtest::TempDir &dir, const std::string &script, int *status) {
    lgtest::write_file(dir.file("script.sql"), script);
    const std::string command =
        "sqlite3 -batch :memory: < '" + dir.file("script.sql") + "' > '" + dir.file("out") + "' 2>&1";
    const int rc = std::system(command.c_str());
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return lgtest::read_file(dir.file("out"));
}

TEST(Shell, LoadsTheExtensionAndQueriesTheDemo) {
#if defined(LG_TEST_SANITIZED)
    GTEST_SKIP() << "the shell can't load an extension built with a sanitizer";
#endif
    if (std::system("command -v sqlite3 > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no sqlite3 shell (apt-get install sqlite3)";
    lgtest::DemoCopy demo;
    std::string extension = LG_TEST_SQLITE_EXTENSION;
    // Without ".so", as a user types it: SQLite adds it.
    extension = extension.substr(0, extension.size() - 3);
    int status = 0;
    const std::string out = shell(demo.dir(),
                                  ".load " + extension + "\n" + "CREATE VIRTUAL TABLE origin USING lg('" + demo.db() +
                                      "', origin);\n"
                                      "SELECT count(*) FROM origin;\n"
                                      "SELECT orid, strtime(time), grname(lat, lon), mb, ml IS NULL "
                                      "FROM origin WHERE orid = 1;\n"
                                      "SELECT lg_attach('" +
                                      demo.db() +
                                      "');\n"
                                      "SELECT count(*) FROM arrival JOIN assoc USING (arid) "
                                      "WHERE arrival.sta = 'ST06';\n"
                                      "DELETE FROM origin;\n",
                                  &status);
    EXPECT_EQ(out,
              "12\n"
              "1|2024-01-01 00:50:09.620|HINDU KUSH REGION, AFGHANISTAN|3.92|1\n"
              "8\n"
              "9\n"
              "Runtime error near line 7: table origin was made for reading: make it with lg(" +
                  demo.db() + ", origin, write) to change it (8)\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
