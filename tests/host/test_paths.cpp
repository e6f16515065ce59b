// Path texts: absolute forms, directory and base names, suffixes, joining,
// cleaning and relative forms.  None of these touch the file system except
// for the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lg/host.h"
#include "temp_dir.h"

namespace {

// Gives an empty string when getcwd fails. InDir would then hand that to chdir on the way out,
// which fails and shows up as a test failure.
std::string cwd() {
    char buf[LG_PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Runs the test body inside dir and returns to where it was.
class InDir {
  public:
    // The initializer list runs before the body, so old_ holds the directory from before the
    // chdir.
    explicit InDir(const std::string &dir) : old_(cwd()) { EXPECT_EQ(chdir(dir.c_str()), 0); }
    // Tests declare InDir after their TempDir, so it is destroyed first and the process has left
    // the directory before the TempDir object goes away.
    ~InDir() { EXPECT_EQ(chdir(old_.c_str()), 0); }

  private:
    std::string old_;
};

// The variadic call ends at the first null argument, so leaving out c and d shortens the list. The
// result is heap memory owned by the caller, hence the copy into a string before free.
std::string concat(const char *a, const char *b, const char *c = nullptr, const char *d = nullptr) {
    char *p = concatpaths(a, b, c, d, nullptr);
    std::string s = p;
    free(p);
    return s;
}

}  // namespace

// A trailing slash is dropped before the split, so "/a/b/" gives "/a" and "b". A path with no
// directory part gets ".", and the root is both its own directory and its own base name.
TEST(Paths, DirbaseSplitsLikeTheShellTools) {
    struct Case {
        const char *path, *dir, *base;
    } cases[] = {
        {"/", "/", "/"},         {"a", ".", "a"},         {"a/", ".", "a"},
        {"/a", "/", "a"},        {"", ".", ""},           {"a/b/c", "a/b", "c"},
        {"/a/b/", "/a", "b"},    {"a//b", "a", "b"},      {"//a", "/", "a"},
        {"db/demo.site", "db", "demo.site"},              {"./x", ".", "x"},
    };
    for (const Case &c : cases) {
        // The "junk" start values show that both buffers are written even when the answer is
        // empty, as the base name of "" is.
        char dir[LG_PATH_MAX] = "junk", base[LG_PATH_MAX] = "junk";
        dirbase(c.path, dir, base);
        EXPECT_STREQ(dir, c.dir) << "path '" << c.path << "'";
        EXPECT_STREQ(base, c.base) << "path '" << c.path << "'";
    }
}

// The suffix follows the last dot of the base name, so "a.b.c" gives "a.b" and "c". A dot that
// starts the name, the name ".." and dots in the directory part do not count. "trailing." loses
// its dot although its suffix is empty.
TEST(Paths, ParsepathSplitsTheSuffixOnlyWhenAsked) {
    struct Case {
        const char *path, *dir, *base, *suffix;
    } cases[] = {
        {"db/demo.site", "db", "demo", "site"},
        {"a.b.c", ".", "a.b", "c"},
        {"/x/noext", "/x", "noext", ""},
        {"dir.d/file", "dir.d", "file", ""},
        {".profile", ".", ".profile", ""},
        {"a/..", "a", "..", ""},
        {"trailing.", ".", "trailing", ""},
    };
    for (const Case &c : cases) {
        char dir[LG_PATH_MAX], base[LG_PATH_MAX], suffix[LG_PATH_MAX] = "junk";
        parsepath(c.path, dir, base, suffix);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_STREQ(suffix, c.suffix) << c.path;
    }
    // Without a suffix buffer the base name keeps its suffix (lock file names
    // are built this way).
    char dir[LG_PATH_MAX], base[LG_PATH_MAX];
    parsepath("db/demo.site", dir, base, nullptr);
    EXPECT_STREQ(dir, "db");
    EXPECT_STREQ(base, "demo.site");
}

TEST(Paths, DirbaseCutsOverlongPartsToTheBuffer) {
    // Longer than the buffer by itself, so the base name has to be cut while the directory "d"
    // still comes out whole.
    std::string longname(LG_PATH_MAX + 100, 'x');
    std::string path = "d/" + longname;
    char dir[LG_PATH_MAX], base[LG_PATH_MAX];
    dirbase(path.c_str(), dir, base);
    EXPECT_STREQ(dir, "d");
    // One byte of the buffer goes to the terminator, which leaves LG_PATH_MAX - 1 characters.
    EXPECT_EQ(std::string(base), longname.substr(0, LG_PATH_MAX - 1));
}

TEST(Paths, ConcatpathsJoinsWithOneSlash) {
    struct Case {
        const char *a, *b, *c, *want;
    } cases[] = {
        {"db", ".", "a.w", "db/./a.w"},  // "./" parts stay as given
        {"a", "b", nullptr, "a/b"},
        {"a/", "b", nullptr, "a/b"},
        {"a/", "/b", nullptr, "a/b"},
        {"a", "/b", nullptr, "a/b"},  // an absolute part is appended, not a restart
        {"", "b", nullptr, "b"},
        {"a", "", "c", "a/c"},
        {"/", "x", nullptr, "/x"},
        {"/", "/", nullptr, "/"},
        {"a", "b/", nullptr, "a/b/"},
        {"", "", nullptr, ""},
    };
    // A null c ends the list after two parts, while an empty part is skipped without adding a
    // slash: "a", "", "c" gives "a/c".
    for (const Case &c : cases)
        EXPECT_EQ(concat(c.a, c.b, c.c), c.want) << okstr(c.a) << " + " << okstr(c.b) << " + " << okstr(c.c);
    char *one = concatpaths("only", nullptr);
    EXPECT_STREQ(one, "only");
    free(one);
}

// Flag 0 drops repeated slashes, "." parts and a trailing slash but keeps "..". Flag 1 also lets
// ".." cancel the part before it. In "a/../../b" the first ".." cancels a and the second has
// nothing left to cancel, so "../b" remains; below the root such a ".." is dropped.
TEST(Paths, CleanpathWithAndWithoutDotDot) {
    struct Case {
        const char *path, *plain, *resolved;
    } cases[] = {
        {"a//b", "a/b", "a/b"},
        {"a/./b/", "a/b", "a/b"},
        {"./a", "a", "a"},
        {".", ".", "."},
        {"./", ".", "."},
        {"/", "/", "/"},
        {"//", "/", "/"},
        {"", "", ""},
        {"a/../b", "a/../b", "b"},
        {"a/..", "a/..", "."},
        {"/a/b/../c", "/a/b/../c", "/a/c"},
        {"/..", "/..", "/"},
        {"/a/../../b", "/a/../../b", "/b"},
        {"../a", "../a", "../a"},
        {"a/../../b", "a/../../b", "../b"},
        {"../../x/..", "../../x/..", "../.."},
        {"db/./demo.site", "db/demo.site", "db/demo.site"},
    };
    for (const Case &c : cases) {
        char out[LG_PATH_MAX];
        EXPECT_EQ(cleanpath(c.path, 0, out), out);
        EXPECT_STREQ(out, c.plain) << "flag 0: " << c.path;
        cleanpath(c.path, 1, out);
        EXPECT_STREQ(out, c.resolved) << "flag 1: " << c.path;
    }
    // The output may be the input buffer.
    char inplace[LG_PATH_MAX] = "x/./y//z/../";
    // With flag 1 the "." and the doubled slash go, z is cancelled by "..", and the trailing slash
    // is removed, leaving "x/y".
    cleanpath(inplace, 1, inplace);
    EXPECT_STREQ(inplace, "x/y");
}

TEST(Paths, CleanpathCutsAnOverlongResultWithAMessage) {
    elog_clear_register(0);
    std::string path = "/" + std::string(LG_PATH_MAX + 10, 'q');
    char out[LG_PATH_MAX];
    cleanpath(path.c_str(), 0, out);
    // The leading slash counts towards the LG_PATH_MAX - 1 characters that are kept.
    EXPECT_EQ(std::string(out), path.substr(0, LG_PATH_MAX - 1));
    char *log = elog_string(0);
    EXPECT_NE(std::string(log).find("cleanpath"), std::string::npos) << log;
    free(log);
    elog_clear_register(0);
}

TEST(Paths, AbspathJoinsTheWorkingDirectoryAndCleans) {
    lgtest::TempDir tmp;
    char real[LG_PATH_MAX];
    // The working directory is reported with symbolic links resolved, so the expected texts must
    // start from the resolved name or they would differ wherever the temporary directory is
    // reached through a link.
    ASSERT_TRUE(realpath(tmp.path().c_str(), real));
    InDir in(real);
    std::string here = real;
    struct Case {
        const char *path;
        std::string want;
    } cases[] = {
        {"x", here + "/x"},
        {"./x/../y/", here + "/y"},
        {".", here},
        {"/abs//p/./q", "/abs/p/q"},
        {"/a/b/../../..", "/"},
        {"does/not/exist", here + "/does/not/exist"},
    };
    for (const Case &c : cases) {
        char buf[LG_PATH_MAX];
        EXPECT_EQ(abspath(c.path, buf), buf) << c.path;
        EXPECT_EQ(std::string(buf), c.want) << c.path;
    }
}

TEST(Paths, AbspathFailsWithAMessage) {
    elog_clear_register(0);
    char buf[LG_PATH_MAX];
    EXPECT_EQ(abspath("", buf), nullptr);
    // LG_PATH_MAX + 1 characters do not fit. Unlike cleanpath, abspath then returns null instead
    // of a cut path, since a cut path would name something else.
    std::string huge = "/" + std::string(LG_PATH_MAX, 'z');
    EXPECT_EQ(abspath(huge.c_str(), buf), nullptr);
    // One message for the empty path and one for the overlong one.
    EXPECT_EQ(elog_count(), 2);
    elog_clear_register(0);
}

// Leading components shared by both paths are dropped, each one left in from becomes "..", and the
// rest of to follows. From "/a/b" to "/a/c/d" they share a, so b turns into ".." and the result is
// "../c/d".
TEST(Paths, RelpathBothDirectionsAndSiblings) {
    struct Case {
        const char *from, *to, *want;
    } cases[] = {
        {"/a/b", "/a/b/c/d", "c/d"},    // down
        {"/a/b/c/d", "/a/b", "../.."},  // up
        {"/a/b", "/a/c/d", "../c/d"},   // sibling
        {"/a/b", "/a/b", "."},
        {"/", "/x/y", "x/y"},
        {"/x/y", "/", "../.."},
        {"/a/b/", "/a//b/c", "c"},
        {"/ab", "/a/b", "../a/b"},  // components, not characters, are compared
    };
    for (const Case &c : cases) {
        char out[LG_PATH_MAX];
        EXPECT_EQ(relpath(c.from, c.to, out), out);
        EXPECT_STREQ(out, c.want) << c.from << " -> " << c.to;
    }
}

TEST(Paths, RelpathMakesRelativeArgumentsAbsoluteFirst) {
    lgtest::TempDir tmp;
    char real[LG_PATH_MAX];
    ASSERT_TRUE(realpath(tmp.path().c_str(), real));
    InDir in(real);
    char out[LG_PATH_MAX];
    relpath(".", "db/demo.site", out);
    EXPECT_STREQ(out, "db/demo.site");
    // Neither directory exists under the temporary directory, so the answer comes from the texts
    // alone: two levels up, then "other".
    relpath("sub/dir", "other", out);
    EXPECT_STREQ(out, "../../other");
    relpath(".", (std::string(real) + "/x").c_str(), out);
    EXPECT_STREQ(out, "x");
}

TEST(Paths, RelpathFallsBackToTheAbsolutePathWhenTooLong) {
    // 1500 one-letter directories: 3000 characters deep, 4500 to climb out.
    std::string from;
    for (int i = 0; i < 1500; i++) from += "/d";
    char out[LG_PATH_MAX];
    // The starting path fits the buffer by itself; it is the run of 1500 "../" steps that does
    // not. The call still returns out, now holding the absolute target.
    EXPECT_EQ(relpath(from.c_str(), "/target/file", out), out);
    EXPECT_STREQ(out, "/target/file");
}
