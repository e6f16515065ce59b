// External files named by records: the path made of the directory and
// file-name fields (a relative directory taken from where the table file
// lies, "-" standing for "."), the compressed forms looked for, and what
// the result code says when the file is missing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "messages.h"
#include "p_db.h"
#include "scoped_env.h"
#include "storage/p_storage.h"
#include "temp_dir.h"

namespace {

using lgtest::take_messages;
using lgtest::write_file;

const char *const kSchema = R"(Schema ext ;
Attribute sta String ( 6 ) Format ( "%-6s" ) Null ( "-" ) ;
Attribute dir String ( 64 ) Format ( "%-64s" ) Null ( "-" ) ;
Attribute dfile String ( 32 ) Format ( "%-32s" ) Null ( "-" ) ;
Relation wf Fields ( sta dir dfile ) ;
Relation memo Fields ( sta dir dfile ) Transient ;
Relation plain Fields ( sta ) ;
Relation wv Fields ( wf ) Transient ;
)";

// The working directory changed for the life of the object.
class InDirectory {
  public:
    explicit InDirectory(const std::string &dir) {
        EXPECT_NE(getcwd(old_, sizeof old_), nullptr);
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDirectory() { EXPECT_EQ(chdir(old_), 0); }

  private:
    char old_[PATH_MAX];
};

// The database "db/demo" opened from the temporary directory, so that its
// table file is db/demo.wf as written.
class ExternalFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        elog_clear_register(0);
        ASSERT_EQ(mkdir(dir.file("db").c_str(), 0755), 0);
        write_file(dir.file("db/ext"), kSchema);
        write_file(dir.file("db/demo"), "ext\n");
        char name[] = "db/demo";
        ASSERT_EQ(dbopen(name, const_cast<char *>("r+"), &db), 0) << take_messages();
        wf = dblookup(db, nullptr, const_cast<char *>("wf"), nullptr, nullptr);
        ASSERT_GE(wf.table, 0);
    }
    void TearDown() override {
        dbclose(db);
        elog_clear_register(0);
    }

    // A new wf record: its pointer.
    Dbptr add(Dbptr table, const char *d, const char *f) {
        long n = dbaddv(table, nullptr, "sta", "AAK", "dir", d, "dfile", f, nullptr);
        EXPECT_GE(n, 0) << take_messages();
        table.record = n;
        return table;
    }

    lgtest::TempDir dir;
    lgtest::ScopedEnv schema_dir{"SCHEMA_DIR", std::nullopt};
    lgtest::ScopedEnv locks{"DBLOCKS", std::nullopt};
    InDirectory here{dir.path()};
    Dbptr db{}, wf{};
};

TEST_F(ExternalFiles, PathAndWhatIsThere) {
    ASSERT_EQ(mkdir("db/sub", 0755), 0);
    ASSERT_EQ(mkdir("abs", 0755), 0);
    write_file("db/a.w", "1");
    write_file("db/b.w.gz", "1");
    write_file("db/c.w.Z", "1");
    write_file("db/both.w.Z", "1");
    write_file("db/both.w.gz", "1");
    write_file("abs/x.w", "1");
    const std::string abs = dir.path() + "/abs";
    struct Case {
        std::string d, f;
        int code;
        std::string path;
    };
    const Case cases[] = {
        {"-", "a.w", 1, "db/./a.w"},
        {"-", "b.w", 2, "db/./b.w.gz"},
        {"-", "c.w", 2, "db/./c.w.Z"},
        {"-", "both.w", 2, "db/./both.w.Z"},
        {".", "a.w", 1, "db/./a.w"},
        {"", "a.w", 1, "db/a.w"},
        {abs, "x.w", 1, abs + "/x.w"},             // the table's directory is not used
        {abs, "y.w", 0, abs + "/y.w"},             // missing, its directory writable
        {"sub", "d.w", 0, "db/sub/d.w"},
        {"sub/", "/d.w", 0, "db/sub/d.w"},
        {"missing", "e.w", -1, "db/missing/e.w"},  // no such directory
        {"/nonexistent/dir", "e.w", -1, "/nonexistent/dir/e.w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("dir '" + c.d + "' dfile '" + c.f + "'");
        Dbptr r = add(wf, c.d.c_str(), c.f.c_str());
        char path[LG_PATH_MAX] = "junk";
        EXPECT_EQ(dbextfile(r, nullptr, path), c.code);
        EXPECT_EQ(std::string(path), c.path);
        char again[LG_PATH_MAX] = "junk";
        EXPECT_EQ(dbfilename(r, again), c.code);
        EXPECT_STREQ(again, path);
        EXPECT_EQ(dbextfile(r, const_cast<char *>(""), again), c.code);
        EXPECT_STREQ(again, path);
    }
    EXPECT_EQ(take_messages(), "");
}

TEST_F(ExternalFiles, NeitherDirectoryNorFileName) {
    Dbptr r = add(wf, "", "");
    char path[LG_PATH_MAX] = "junk";
    EXPECT_EQ(dbextfile(r, nullptr, path), -1);
    EXPECT_STREQ(path, "");
    // A table without the fields: dbgetv says why, and there is no path.
    Dbptr plain = dblookup(db, nullptr, const_cast<char *>("plain"), nullptr, nullptr);
    ASSERT_GE(dbaddv(plain, nullptr, "sta", "AAK", nullptr), 0) << take_messages();
    plain.record = 0;
    std::strcpy(path, "junk");
    EXPECT_EQ(dbfilename(plain, path), -1);
    EXPECT_STREQ(path, "");
    EXPECT_NE(take_messages(), "");
}

TEST_F(ExternalFiles, ReadOnlyDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_EQ(mkdir("db/ro", 0555), 0);
    Dbptr r = add(wf, "ro", "f.w");
    char path[LG_PATH_MAX];
    EXPECT_EQ(dbextfile(r, nullptr, path), -1);
    EXPECT_STREQ(path, "db/ro/f.w");
    chmod("db/ro", 0755);
}

TEST_F(ExternalFiles, ThroughAViewAndATransientTable) {
    write_file("db/a.w", "1");
    Dbptr base = add(wf, "-", "a.w");
    Table *rows = nullptr;
    Dbptr view = dblookup(db, nullptr, const_cast<char *>("wv"), nullptr, nullptr);
    ASSERT_EQ(dbresolve(view, nullptr, nullptr, &rows, nullptr, nullptr, nullptr), dbTABLE_LEVEL);
    Dbptr row{db.database, wf.table, dbALL, base.record};
    char bytes[sizeof row];
    std::memcpy(bytes, &row, sizeof row);
    ASSERT_GE(transient_append(rows, bytes), 0);
    view.record = 0;
    char path[LG_PATH_MAX];
    EXPECT_EQ(dbextfile(view, const_cast<char *>("wf"), path), 1) << take_messages();
    EXPECT_STREQ(path, "db/./a.w");
    EXPECT_EQ(dbfilename(view, path), 1) << take_messages();
    EXPECT_STREQ(path, "db/./a.w");

    // A table held in memory has no file, but the directory where one
    // would be made.
    Dbptr memo = dblookup(db, nullptr, const_cast<char *>("memo"), nullptr, nullptr);
    write_file("db/m.w", "1");
    Dbptr m = add(memo, "-", "m.w");
    EXPECT_EQ(dbfilename(m, path), 1) << take_messages();
    EXPECT_STREQ(path, "db/./m.w");
}

}  // namespace
