// Where table files are looked for: the candidate list of a table path, the
// first that exists, the files of a whole database, and the path a table
// is mapped from when its file lies further up the path.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "storage_fixture.h"

namespace {

using lgtest::take_messages;
using lgtest::texts;
using lgtest::write_file;
using storagetest::site_record;

class TablePaths : public storagetest::StorageTest {};

// Elements of the table path are separated by colons and come after the file beside the database.
// A relative element starts from the database's directory. A name in braces replaces the
// database's base name, while an element without braces is a directory that keeps it: for
// /db/demo, /ref/{master} gives /ref/master.site and arch gives /db/arch/demo.site.
TEST_F(TablePaths, CandidatesInSearchOrder) {
    struct Case {
        const char *database, *table, *dbpath;
        std::vector<std::string> paths;
    } cases[] = {
        {"/db/demo", "site", nullptr, {"/db/demo.site"}},
        {"/db/demo", "site", "", {"/db/demo.site"}},
        {"/db/demo", "site", "/ref/{master}:arch", {"/db/demo.site", "/ref/master.site", "/db/arch/demo.site"}},
        {"dir/demo", "T", "other/{master}", {"dir/demo.T", "dir/other/master.T"}},
        {"/db/demo", "site", "/db", {"/db/demo.site"}},                      // the same file twice
        {"demo", "site", "::", {"demo.site", "././demo.site"}},              // empty elements stand for "."
        {"/db/demo", "site", "a:", {"/db/demo.site", "/db/a/demo.site"}},
    };
    for (const Case &c : cases) {
        // Adding a null char pointer to a std::string is undefined, so a null table path is
        // spelled out for the trace.
        SCOPED_TRACE(std::string(c.database) + " " + (c.dbpath ? c.dbpath : "(null)"));
        Tbl *paths = dbtblpaths(const_cast<char *>(c.database), const_cast<char *>(c.table),
                                const_cast<char *>(c.dbpath));
        EXPECT_EQ(texts(paths), c.paths);
        freetbl(paths, free);
    }
}

// Moves the whole process to another directory for the length of a scope. The destructor moves it
// back, so that later tests don't run from a temporary directory.
class WorkingDirectory {
  public:
    // The initializer runs before chdir, so old_ is the directory being left, in a string getcwd
    // allocates and the destructor frees. ADD_FAILURE serves here because a fatal assertion
    // returns from its function and can't stand in a constructor.
    explicit WorkingDirectory(const std::string &dir) : old_(getcwd(nullptr, 0)) {
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
    }
    ~WorkingDirectory() {
        if (old_ && chdir(old_) != 0) ADD_FAILURE() << "chdir back";
        free(old_);
    }

  private:
    char *old_;
};

// Files are made from the last candidate to the first, so each new one has to win over those
// already there. Made the other way round, demo.site would win throughout and the search order
// would go untested.
TEST_F(TablePaths, FirstExistingCandidate) {
    ASSERT_EQ(mkdir(dir.file("ref").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("arch").c_str(), 0755), 0);
    write_file(dir.file("arch/demo.site"), "");
    std::string db = dir.file("demo");
    std::string dbpath = dir.file("ref") + "/{master}:arch";
    char path[LG_PATH_MAX] = "junk";

    EXPECT_EQ(dbtablepath(db.data(), const_cast<char *>("site"), dbpath.data(), path), 0);
    EXPECT_EQ(std::string(path), dir.file("arch/demo.site"));
    write_file(dir.file("ref/master.site"), "");
    EXPECT_EQ(dbtablepath(db.data(), const_cast<char *>("site"), dbpath.data(), path), 0);
    EXPECT_EQ(std::string(path), dir.file("ref/master.site"));
    write_file(dir.file("demo.site"), "");
    EXPECT_EQ(dbtablepath(db.data(), const_cast<char *>("site"), dbpath.data(), path), 0);
    EXPECT_EQ(std::string(path), dir.file("demo.site"));

    // No candidate exists for chan. The buffer still holds the path of demo.site from the call
    // before, so the empty string shows that a failed search clears it.
    EXPECT_NE(dbtablepath(db.data(), const_cast<char *>("chan"), dbpath.data(), path), 0);
    EXPECT_STREQ(path, "");

    // Seen from the database's own directory the relative form is shorter.
    WorkingDirectory here(dir.path());
    // The arguments are the same absolute ones as above; the working directory alone turns the
    // result into a relative path.
    EXPECT_EQ(dbtablepath(db.data(), const_cast<char *>("site"), dbpath.data(), path), 0);
    EXPECT_STREQ(path, "demo.site");
    EXPECT_EQ(take_messages(), "");
}

TEST_F(TablePaths, TablesAreMappedFromAlongTheTablePath) {
    ASSERT_EQ(mkdir(dir.file("other").c_str(), 0755), 0);
    write_file(dir.file("other/master.site"), site_record("AAK", 1) + site_record("BBB", 2));
    // The descriptor's second line is the table path, and its relative element starts from the
    // database's directory.
    Dbptr db = open("r+", "store\nother/{master}\n");
    Table *site = map(db, "site");
    EXPECT_STREQ(site->path, dir.file("other/master.site").c_str());
    EXPECT_STREQ(site->dir, dir.file("other").c_str());
    EXPECT_EQ(site->count, 2);

    // A table found nowhere is made next to the database.
    int status = 1;
    Table *chan = map(db, "chan", 1, &status);
    EXPECT_EQ(status, 0) << take_messages();
    EXPECT_STREQ(chan->path, dir.file("db.chan").c_str());
    EXPECT_EQ(access(dir.file("db.chan").c_str(), F_OK), 0);
    EXPECT_EQ(access(dir.file("other/master.chan").c_str(), F_OK), -1);
}

TEST_F(TablePaths, PathsAreCleanedAndGiveTheirDirectory) {
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    write_file(dir.file("sub/store"), storagetest::kSchema);
    write_file(dir.file("sub/db"), "store\n");
    std::string name = dir.path() + "//sub/./db";
    Dbptr db{};
    ASSERT_EQ(dbopen(name.data(), const_cast<char *>("r"), &db), 0) << take_messages();
    auto *rel = static_cast<Relation *>(getarr(Database_List[db.database]->schema->rels_root, "site"));
    // No db.site was written and the database is open for reading only, so path and dir must be
    // filled in even with no file to map.
    map_table(Database_List[db.database], rel, 0);
    auto *table = static_cast<Table *>(gettbl(Database_List[db.database]->tables_tbl, rel->id));
    EXPECT_STREQ(table->path, dir.file("sub/db.site").c_str());
    EXPECT_STREQ(table->dir, dir.file("sub").c_str());
    dbclose(db);

    // A database named without a directory keeps its tables in ".".
    WorkingDirectory here(dir.file("sub"));
    ASSERT_EQ(dbopen(const_cast<char *>("db"), const_cast<char *>("r"), &db), 0) << take_messages();
    rel = static_cast<Relation *>(getarr(Database_List[db.database]->schema->rels_root, "site"));
    map_table(Database_List[db.database], rel, 0);
    table = static_cast<Table *>(gettbl(Database_List[db.database]->tables_tbl, rel->id));
    EXPECT_STREQ(table->path, "db.site");
    EXPECT_STREQ(table->dir, ".");
    dbclose(db);
}

TEST_F(TablePaths, FilesOfTheTablesThatExist) {
    ASSERT_EQ(mkdir(dir.file("other").c_str(), 0755), 0);
    write_file(dir.file("other/master.site"), "");
    write_file(dir.file("db.chan"), "");
    Dbptr db = open("r", "store\nother/{master}\n");
    Arr *files = dbtablefiles(db);
    ASSERT_NE(files, nullptr);
    Tbl *keys = keysarr(files);
    // Keys come in name order, and a relation with no file in either place would show up here as
    // an extra one.
    EXPECT_EQ(texts(keys), (std::vector<std::string>{"chan", "site"}));
    // With no free function the key strings are left alone; freearr below releases the paths,
    // which are the array's values.
    freetbl(keys, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(getarr(files, "site"))), dir.file("other/master.site"));
    EXPECT_EQ(std::string(static_cast<char *>(getarr(files, "chan"))), dir.file("db.chan"));
    freearr(files, free);

    EXPECT_EQ(dbtablefiles(Dbptr{999, dbALL, dbALL, dbALL}), nullptr);
    take_messages();
}

}  // namespace

namespace {

// The schema compiler refuses relation names that would lead out of the
// database's directories; a relation named so by other means still gets
// no candidate paths and no file, read or made.
class HostileTableNames : public storagetest::StorageTest {};

TEST_F(HostileTableNames, GetNoCandidatePaths) {
    for (const char *name : {"x/../../OUTSIDE", "/etc/passwd", ".", "..", "a\nb"}) {
        SCOPED_TRACE(name);
        Tbl *paths = dbtblpaths(const_cast<char *>("/db/demo"), const_cast<char *>(name),
                                const_cast<char *>("/ref/{master}:arch"));
        EXPECT_EQ(texts(paths), std::vector<std::string>{});
        freetbl(paths, free);
        char found[LG_PATH_MAX] = "unchanged";
        EXPECT_NE(dbtablepath(const_cast<char *>("/db/demo"), const_cast<char *>(name), nullptr, found), 0);
        EXPECT_STREQ(found, "");
        take_messages();
    }
}

TEST_F(HostileTableNames, AreNeitherReadNorMade) {
    // db.x exists as a directory, so that db.x/../../OUTSIDE would resolve
    // to OUTSIDE two levels above the database.
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("a/b").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("a/b/db.x").c_str(), 0755), 0);
    // A well-formed site record: were this file taken for the table, the count below would be 1
    // and not 0.
    write_file(dir.file("OUTSIDE"), site_record("OUT", 1.0));
    write_file(dir.file("a/b/store"), storagetest::kSchema);
    write_file(dir.file("a/b/db"), "store\n");
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(dir.file("a/b/db").c_str()), const_cast<char *>("r+"), &db), 0);
    // Looked up before the renaming, while the name site still finds the table; the table number
    // then goes on reaching it.
    Dbptr site = dblookup(db, nullptr, const_cast<char *>("site"), nullptr, nullptr);
    ASSERT_GE(site.table, 0);
    Relation *r = relation(db, "site");
    // Renamed behind the compiler's back.
    char *old = r->name;
    // Appended to a/b/db. this climbs three levels: db.x/.. is a/b, the next .. is a, and the
    // third is the test directory, where OUTSIDE lies.
    r->name = strdup("x/../../../OUTSIDE");
    take_messages();
    site.record = dbSCRATCH;
    // Filling the scratch record needs no table file and succeeds; the dbaddv after it needs one
    // and must fail.
    EXPECT_EQ(dbputv(site, nullptr, "sta", "NEW", nullptr), 0);
    site.record = dbALL;
    EXPECT_LT(dbaddv(site, nullptr, "sta", "NEW", "time", 2.0, nullptr), 0);
    long count = -1;
    dbquery(site, dbRECORD_COUNT, &count);
    EXPECT_EQ(count, 0) << "the file outside is not read";
    const std::string said = take_messages();
    EXPECT_NE(said.find("table name 'x/../../../OUTSIDE' holds a '/': no file is opened or made for it"), std::string::npos) << said;
    EXPECT_EQ(lgtest::read_file(dir.file("OUTSIDE")), site_record("OUT", 1.0));
    // Neither listing may show a new file, and the comparison above shows that nothing was
    // appended to OUTSIDE.
    EXPECT_EQ(lgtest::dir_entries(dir.path()), (std::vector<std::string>{"OUTSIDE", "a"}));
    EXPECT_EQ(lgtest::dir_entries(dir.file("a")), std::vector<std::string>{"b"});
    // The strdup copy is freed and the relation's own string put back before dbclose, so that the
    // schema is closed with the name it was loaded with.
    free(r->name);
    r->name = old;
    dbclose(db);
}

}  // namespace
