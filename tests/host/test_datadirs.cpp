// Finding data files: the data directories of a library still in its
// build tree include the source tree, and an environment variable listing
// directories replaces them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lg/host.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

// Copies the texts and leaves the list alone, so the caller still has to free both the list and
// its strings.
std::vector<std::string> texts(Tbl *t) {
    std::vector<std::string> v;
    for (long i = 0; i < maxtbl(t); i++) v.push_back(static_cast<char *>(gettbl(t, i)));
    return v;
}

// Takes ownership of p: the text is copied first, then freed. A null result becomes "(none)", so a
// file not found can be compared like any other answer.
std::string take(char *p) {
    std::string s = p ? p : "(none)";
    free(p);
    return s;
}

// Expected paths go through cleanpath so that they can be compared as plain text. The result is
// copied into the returned string before buf goes out of scope.
std::string source_dir() {
    char buf[LG_PATH_MAX];
    return cleanpath(LG_TEST_SOURCE_DIR, 1, buf);
}

}  // namespace

using lgtest::ScopedEnv;

TEST(DataDirs, TheSourceTreeIsADataDirectoryOfTheBuildTree) {
    Tbl *dirs = datadirs();
    ASSERT_NE(dirs, nullptr);
    std::vector<std::string> v = texts(dirs);
    freetbl(dirs, free);
    ASSERT_FALSE(v.empty());
    // The source tree is expected last, so the other data directories come before it in the list.
    EXPECT_EQ(v.back(), source_dir());
    for (const std::string &d : v) EXPECT_TRUE(is_dir(d.c_str())) << d;
}

TEST(DataDirs, SchemasAreFoundWithNoEnvironment) {
    ScopedEnv unset("SCHEMA_DIR", std::nullopt);
    // With no variable named, the search goes straight to the data directories; a variable named
    // but unset, as in the next line, leads to the same place.
    EXPECT_EQ(take(datafile(nullptr, "schemas")), source_dir() + "/schemas");
    EXPECT_EQ(take(datafile("SCHEMA_DIR", "schemas/README.md")), source_dir() + "/schemas/README.md");
    EXPECT_EQ(take(datafile("SCHEMA_DIR", "schemas/no-such-schema")), "(none)");

    Tbl *found = datasearch("SCHEMA_DIR", "schemas", "README.md", 1);
    EXPECT_EQ(texts(found), std::vector<std::string>{source_dir() + "/schemas/README.md"});
    freetbl(found, free);
    // The folder itself is a directory, not a file.
    Tbl *as_file = datasearch(nullptr, nullptr, "schemas", 1);
    // No match gives an empty list, not a null one.
    EXPECT_EQ(maxtbl(as_file), 0);
    freetbl(as_file, free);
    Tbl *as_dir = datasearch(nullptr, nullptr, "schemas", 2);
    EXPECT_EQ(texts(as_dir), std::vector<std::string>{source_dir() + "/schemas"});
    freetbl(as_dir, free);
}

TEST(DataDirs, AnEnvironmentListReplacesTheDataDirectories) {
    lgtest::TempDir a, b;
    lgtest::write_file(a.file("css"), "first");
    lgtest::write_file(b.file("css"), "second");
    ASSERT_EQ(mkdir(b.file("css.ext").c_str(), 0755), 0);
    ScopedEnv set("SCHEMA_DIR", a.path() + ":" + b.path());

    // datafile looks for the base name along the list; the first one wins.
    EXPECT_EQ(take(datafile("SCHEMA_DIR", "schemas/css")), a.file("css"));
    // The source tree has this file, but neither a nor b does: once the list is set, there is no
    // falling back to the data directories.
    EXPECT_EQ(take(datafile("SCHEMA_DIR", "schemas/README.md")), "(none)");
    // The variable is only consulted when named.
    EXPECT_EQ(take(datafile(nullptr, "schemas/README.md")), source_dir() + "/schemas/README.md");

    // The flags combine as bits: 1 accepts files, 2 accepts directories and 3 either. "css.ext" is
    // a directory in b, so flag 1 finds nothing while 2 and 3 find it.
    struct Case {
        const char *name;
        int flags;
        std::vector<std::string> want;
    } cases[] = {
        {"css", 1, {a.file("css"), b.file("css")}},
        {"css", 2, {}},
        {"css", 3, {a.file("css"), b.file("css")}},
        {"css.ext", 1, {}},
        {"css.ext", 2, {b.file("css.ext")}},
        {"css.ext", 3, {b.file("css.ext")}},
        {"nothing", 3, {}},
    };
    // Unlike datafile, which stops at the first match, datasearch returns every match in the order
    // of the list, so a's "css" comes before b's.
    for (const Case &c : cases) {
        Tbl *t = datasearch("SCHEMA_DIR", "schemas", c.name, c.flags);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(texts(t), c.want) << c.name << " flags " << c.flags;
        freetbl(t, free);
    }
}

TEST(DataDirs, EmptyElementsAndAnEmptyValue) {
    lgtest::TempDir a;
    lgtest::write_file(a.file("x"), "");
    {
        // The value has empty elements at both ends. They must neither hide the real directory nor
        // add a match of their own, so the search below gives exactly one path.
        ScopedEnv set("LG_TEST_DIRS", "::" + a.path() + ":");
        EXPECT_EQ(take(datafile("LG_TEST_DIRS", "x")), a.file("x"));
        Tbl *t = datasearch("LG_TEST_DIRS", nullptr, "x", 1);
        EXPECT_EQ(texts(t), std::vector<std::string>{a.file("x")});
        freetbl(t, free);
    }
    {
        // Set but empty counts as unset: the data directories are searched.
        ScopedEnv set("LG_TEST_DIRS", std::string());
        EXPECT_EQ(take(datafile("LG_TEST_DIRS", "schemas")), source_dir() + "/schemas");
    }
}
