// Finding and loading a database's schema (next to the database, along
// SCHEMA_DIR, with extension directories), its checks, run-time
// compilation into an open database, and the table path search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "schema_fixture.h"

using namespace schematest;
using lgtest::TempDir;
using lgtest::write_file;

namespace {

// open_schema, with the schema entered in Schemas_tbl taken out again
// before it is released.
struct Opened {
    Schema *schema = nullptr;
    std::string log;
    // Forgets the statement and clears the register first, so log holds only what this one
    // open_schema call registered.
    Opened(const std::string &name, const std::string &dbname) {
        lg_schema::compiler_forget_statement();
        elog_clear_register(0);
        // open_schema is given writable character pointers, so it works on copies of the const
        // arguments.
        std::string n = name, d = dbname;
        schema = open_schema(n.data(), d.data());
        log = take_log();
    }
    // The entry must leave Schemas_tbl before the schema is freed, or the table would keep a
    // pointer to released memory for the tests that follow. After a failed open there is nothing
    // to undo.
    ~Opened() {
        if (!schema) return;
        // Counts down so that removing entry i cannot shift the entries still to be looked at.
        for (long i = maxtbl(Schemas_tbl) - 1; i >= 0; i--)
            if (gettbl(Schemas_tbl, i) == schema) deltbl(Schemas_tbl, i);
        dbfree_schema(schema);
    }
    // A copy would free the same schema a second time.
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
};

// A separate void function, because ASSERT_EQ returns from the function it stands in. A failure
// marks the test as failed, but the caller carries on.
void make_dir(const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

TEST(SchemaLoading, OpenedSchemaIsRegisteredAndMarkedAdded) {
    TempDir dir;
    write_file(dir.file("s1"), "Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ;\n");
    write_file(dir.file("s2"), "Schema Named ;\nAttribute a Integer ( 4 ) ;\n");
    {
        Opened o("s1", dir.file("db"));
        ASSERT_NE(o.schema, nullptr) << o.log;
        EXPECT_EQ(o.log, "");
        EXPECT_STREQ(o.schema->name, "s1");
        EXPECT_STREQ(o.schema->path, "s1");
        EXPECT_EQ(o.schema->added, 1);
        // The mark is on the schema but not on its relations. Relations and attributes compiled
        // later through dbcompile do carry it, as the run-time tests below check.
        EXPECT_EQ(relation(o.schema, "r")->added, 0);
        bool listed = false;
        for (long i = 0; i < maxtbl(Schemas_tbl); i++) listed |= gettbl(Schemas_tbl, i) == o.schema;
        EXPECT_TRUE(listed);
        EXPECT_NE(Databases_root, nullptr);
    }
    Opened named("s2", dir.file("db"));
    ASSERT_NE(named.schema, nullptr) << named.log;
    // A Schema statement replaces the name taken from the file, while path keeps the name the
    // schema was opened by.
    EXPECT_STREQ(named.schema->name, "Named");
    EXPECT_STREQ(named.schema->path, "s2");
}

TEST(SchemaLoading, SchemaBesideTheDatabaseWinsAndBringsNoExtensions) {
    TempDir dbdir, sdir;
    write_file(dbdir.file("s"), "Attribute a Integer ( 4 ) ;\nRelation local Fields ( a ) ;\n");
    write_file(sdir.file("s"), "Attribute a Integer ( 4 ) ;\nRelation global Fields ( a ) ;\n");
    make_dir(sdir.file("s.ext"));
    write_file(sdir.file("s.ext/more"), "Relation fromext Fields ( a ) ;\n");
    // SCHEMA_DIR offers a second schema of the same name with an extension directory. Neither
    // global nor fromext may appear, so the search stops at the database's own directory.
    ScopedEnv env("SCHEMA_DIR", sdir.path());
    Opened o("s", dbdir.file("db"));
    ASSERT_NE(o.schema, nullptr) << o.log;
    EXPECT_EQ(texts(o.schema->relnames_tbl), (std::vector<std::string>{"local"}));
}

TEST(SchemaLoading, SameNameInTwoSchemaDirectoriesCompilesBothInOrder) {
    TempDir d1, d2, dbdir;
    // Has no final newline, so the join with the second file must still keep the two texts apart.
    write_file(d1.file("s"), "Attribute a Integer ( 4 ) ;\nRelation one Fields ( a ) ;");
    write_file(d2.file("s"), "Attribute a Integer ( 4 ) ;\nRelation two Fields ( a ) ;\n");
    ScopedEnv env("SCHEMA_DIR", d1.path() + ":" + d2.path());
    Opened o("s", dbdir.file("db"));
    ASSERT_NE(o.schema, nullptr) << o.log;
    EXPECT_EQ(o.log, "");
    EXPECT_EQ(texts(o.schema->relnames_tbl), (std::vector<std::string>{"one", "two"}));
    // Both files define a in the same way. attrs_count counts the two definitions, while attrs_tbl
    // lists the name once.
    EXPECT_EQ(o.schema->attrs_count, 2);
    EXPECT_EQ(texts(o.schema->attrs_tbl), (std::vector<std::string>{"a"}));
}

TEST(SchemaLoading, ExtensionAttributesComeFirstAndExtensionRelationsLast) {
    TempDir sdir, dbdir;
    // The schema uses an extension attribute; an extension relation uses a
    // schema attribute and an extension one.
    write_file(sdir.file("s"), "Attribute a Integer ( 4 ) ;\nRelation base Fields ( a z ) ;\n");
    // The extension directory is the schema file's path with .ext added. The file that defines an
    // attribute has to be compiled before the schema, because base uses z, and the one that
    // defines a relation after it, because extra uses a.
    make_dir(sdir.file("s.ext"));
    write_file(sdir.file("s.ext/attrs"), "Attribute z String ( 2 ) ;");
    write_file(sdir.file("s.ext/rels"), "Relation extra Fields ( z a ) ;\n");
    ScopedEnv env("SCHEMA_DIR", sdir.path());
    Opened o("s", dbdir.file("db"));
    ASSERT_NE(o.schema, nullptr) << o.log;
    EXPECT_EQ(texts(o.schema->relnames_tbl), (std::vector<std::string>{"base", "extra"}));
    EXPECT_EQ(texts(o.schema->attrs_tbl), (std::vector<std::string>{"z", "a"}));
    // (2 + 1) for z and (4 + 1) for a make 8.
    EXPECT_EQ(relation(o.schema, "extra")->size, 8);
}

TEST(SchemaLoading, TextFromReadSchemaIsAttributesSchemaRelations) {
    TempDir sdir, dbdir;
    // These contents are not valid statements, which does not matter here: read_schema only
    // gathers text and does not compile it. Only r1 contains the word Relation, and it is the one
    // placed after the schema.
    write_file(sdir.file("s"), "SCHEMA");
    make_dir(sdir.file("s.ext"));
    write_file(sdir.file("s.ext/a1"), "ATTR1\n");
    write_file(sdir.file("s.ext/a2"), "ATTR2");
    write_file(sdir.file("s.ext/r1"), "Relation R1\n");
    ScopedEnv env("SCHEMA_DIR", sdir.path());
    std::string db = dbdir.file("db");
    char name[] = "s";
    char *text = read_schema(db.data(), name);
    ASSERT_NE(text, nullptr);
    // A newline is added only where a piece lacks one: ATTR2 and SCHEMA get theirs, and ATTR1 is
    // not given a second.
    EXPECT_EQ(std::string(text), "ATTR1\nATTR2\nSCHEMA\nRelation R1\n");
    // The caller owns the returned text.
    free(text);
    char missing[] = "g_no_such_schema";
    EXPECT_EQ(read_schema(db.data(), missing), nullptr);
}

TEST(SchemaLoading, SchemaFoundInTheDataDirectoriesWithoutEnvironment) {
    // A schema shipped with the library is found under schemas/ of the data
    // directories (the source tree, for a library in its build tree).
    ScopedEnv env("SCHEMA_DIR", std::nullopt);
    Tbl *dirs = datadirs();
    bool shipped = false;
    std::string name = "css3.0";
    for (long i = 0; i < maxtbl(dirs); i++)
        shipped |= is_file((std::string(static_cast<char *>(gettbl(dirs, i))) + "/schemas/" + name).c_str());
    // The table and the strings in it belong to the caller, hence free for each entry.
    freetbl(dirs, free);
    // Skips instead of failing, because whether the schema is there depends on the data
    // directories of the machine and not on the code under test.
    if (!shipped) GTEST_SKIP() << "no shipped schema in the data directories yet";
    TempDir dbdir;
    Opened o(name, dbdir.file("db"));
    ASSERT_NE(o.schema, nullptr) << o.log;
    EXPECT_GT(maxtbl(o.schema->rels_tbl), 0);
}

TEST(SchemaLoading, FailuresRegisterWhyAndGiveNoSchema) {
    TempDir dir;
    write_file(dir.file("blank"), "  \n\t\n");
    write_file(dir.file("bad"), "Attribute a ;\n");
    write_file(dir.file("tdstring"), "Schema s Timedate lddate ;\nAttribute lddate String ( 17 ) ;\n");
    write_file(dir.file("tdmissing"), "Schema s Timedate lddate ;\nAttribute a Integer ( 4 ) ;\n");
    // Points to a directory that does not exist, so the user's own SCHEMA_DIR cannot supply any of
    // these names.
    ScopedEnv env("SCHEMA_DIR", dir.path() + "/nothing-here");
    struct Case {
        std::string name;
        std::string log;
    };
    // A file with nothing but white space counts as not found. A syntax error gives the compiler's
    // message and then a summary line. The two Timedate cases compile without a message and are
    // refused by a check made afterwards, which wants the attribute to be defined and to have the
    // time type.
    const std::vector<Case> cases = {
        {"g_nosuch", "schema g_nosuch not found\n"},
        {"a:b", "Concatenation of schemas with : is no longer allowed; 'a:b' is not valid\n"},
        {"blank", "schema blank not found\n"},
        {"bad",
         "db : syntax error at ';' while compiling attribute 'a' near line #1 of bad\n"
         "Parsing error in input schema\n"},
        {"tdstring", "Timedate attribute 'lddate' not of type dbTIME.\n"},
        {"tdmissing", "Timedate attribute 'lddate' not defined.\n"},
    };
    long registered = maxtbl(Schemas_tbl);
    for (const Case &k : cases) {
        Opened o(k.name, dir.file("db"));
        EXPECT_EQ(o.schema, nullptr) << k.name;
        EXPECT_EQ(o.log, k.log) << k.name;
    }
    // A refused schema must not stay in the global table, so the count has to be what it was
    // before the loop.
    EXPECT_EQ(maxtbl(Schemas_tbl), registered);
}

TEST(SchemaLoading, TimedateOfTypeTimeIsAccepted) {
    TempDir dir;
    // The same text as the refused string case above except for the type, so the type alone
    // decides.
    write_file(dir.file("s"), "Schema s Timedate lddate ;\nAttribute lddate Time ( 17 ) ;\n");
    Opened o("s", dir.file("db"));
    ASSERT_NE(o.schema, nullptr) << o.log;
    EXPECT_STREQ(o.schema->timedate, "lddate");
}

TEST(SchemaLoading, UnreadableSchemaFileIsSkipped) {
    TempDir dir;
    // The name exists beside the database but as a directory. The search registers why it could
    // not be read and goes on, so the final answer is still "not found".
    make_dir(dir.file("s"));
    Opened o("s", dir.file("db"));
    EXPECT_EQ(o.schema, nullptr);
    EXPECT_NE(o.log.find("failed to mmap " + dir.file("s") + ": Is a directory\n"), std::string::npos) << o.log;
    // "schema s not found\n" has 19 characters, so this compares the end of the log.
    EXPECT_EQ(o.log.substr(o.log.size() - 19), "schema s not found\n") << o.log;
}

// A database opened on a schema written for it.
class OpenDatabase {
  public:
    // The database is a descriptor file whose only line names the schema s, written next to it. It
    // is opened for reading only, and status_ and log_ keep the outcome for the test to check
    // before it uses db() or schema().
    explicit OpenDatabase(const std::string &schema_text) {
        write_file(dir_.file("s"), schema_text);
        write_file(dir_.file("db"), "s\n");
        std::string path = dir_.file("db");
        char mode[] = "r";
        status_ = dbopen(path.data(), mode, &db_);
        log_ = take_log();
    }
    // Closes only what was opened. The body of the destructor runs before the members are
    // destroyed, so the directory still exists while the database closes.
    ~OpenDatabase() {
        if (status_ == 0) dbclose(db_);
    }
    // A copy would close the same database twice.
    OpenDatabase(const OpenDatabase &) = delete;
    OpenDatabase &operator=(const OpenDatabase &) = delete;

    Dbptr db() const { return db_; }
    int status() const { return status_; }
    const std::string &log() const { return log_; }
    // Looks the schema up through the database id on each call. It needs a successful open,
    // because db_.database is the index into Database_List.
    Schema *schema() const { return Database_List[db_.database]->schema; }

  private:
    TempDir dir_;
    Dbptr db_{};
    // Starts as a failure, so the destructor's test is right until dbopen has returned.
    int status_ = dbINVALID;
    std::string log_;
};

// t0 and t1 take the ids 0 and 1, which makes 2 the first free id in the tests below.
const char *kBaseSchema =
    "Attribute a Integer ( 4 ) ;\nAttribute b String ( 6 ) ;\n"
    "Relation t0 Fields ( a b ) ;\nRelation t1 Fields ( b ) ;\n";

// Leaves the register as dbcompile filled it, so a caller can compare the messages or print them
// when a check fails.
int run_dbcompile(Dbptr db, const std::string &text) {
    elog_clear_register(0);
    lg_schema::compiler_forget_statement();
    std::string t = text;
    return dbcompile(db, t.data());
}

TEST(SchemaCompileAtRunTime, NewTransientRelationTakesTheLowestFreeId) {
    OpenDatabase d(kBaseSchema);
    ASSERT_EQ(d.status(), 0) << d.log();
    EXPECT_EQ(dbnext_free_relation_id_from_db(d.db()), 2);
    ASSERT_EQ(run_dbcompile(d.db(), "Relation x Fields ( a ) Transient ;"), 0) << take_log();
    Relation *x = relation(d.schema(), "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->id, 2);
    EXPECT_EQ(x->added, 1);
    EXPECT_EQ(x->transient, 1);
    // One field of width 4 plus one character.
    EXPECT_EQ(x->size, 5);
    EXPECT_EQ(texts(d.schema()->alltables), (std::vector<std::string>{"t0", "t1", "x"}));

    // A freed relation's id goes to the next one compiled.
    ASSERT_EQ(dbfree(Dbptr{d.db().database, 2, dbALL, dbALL}), 0) << take_log();
    EXPECT_EQ(dbnext_free_relation_id_from_db(d.db()), 2);
    ASSERT_EQ(run_dbcompile(d.db(), "Relation y Like t0 Transient ;"), 0) << take_log();
    EXPECT_EQ(relation(d.schema(), "y")->id, 2);
    EXPECT_EQ(texts(d.schema()->alltables), (std::vector<std::string>{"t0", "t1", "y"}));
}

TEST(SchemaCompileAtRunTime, AnyPointerIntoTheDatabaseWillDo) {
    OpenDatabase d(kBaseSchema);
    ASSERT_EQ(d.status(), 0) << d.log();
    // The pointer names table 1, but dbcompile needs only its database part, so the attribute goes
    // into the schema that all the tables share.
    Dbptr table_level{d.db().database, 1, dbALL, dbALL};
    ASSERT_EQ(run_dbcompile(table_level, "Attribute c Real ( 8 ) ;"), 0) << take_log();
    EXPECT_NE(attribute(d.schema(), "c"), nullptr);
    EXPECT_EQ(attribute(d.schema(), "c")->added, 1);
}

TEST(SchemaCompileAtRunTime, ErrorsKeepWhatWasCompiledBefore) {
    OpenDatabase d(kBaseSchema);
    ASSERT_EQ(d.status(), 0) << d.log();
    // The first statement is correct, the second fails on an unknown field and the third on its
    // syntax. Nothing is rolled back: y stays, and so does z, since a relation with a bad field is
    // still added. The messages use a fixed text where a file name would stand, and the lines are
    // counted within the string.
    EXPECT_NE(run_dbcompile(d.db(), "Relation y Fields ( a ) ;\nRelation z Fields ( nosuch ) ;\nAttribute q ;\n"), 0);
    EXPECT_EQ(take_log(),
              "Attribute nosuch in relation z not found\n"
              "db : bad relation at ';' while compiling relation 'z' near line #2 of *internal buffer from dbcompile*\n"
              "db : syntax error at ';' while compiling attribute 'q' near line #3 of *internal buffer from dbcompile*\n");
    EXPECT_NE(relation(d.schema(), "y"), nullptr);
    EXPECT_NE(relation(d.schema(), "z"), nullptr);
}

TEST(SchemaCompileAtRunTime, PointerWithoutADatabaseIsRefused) {
    struct Case {
        Dbptr db;
        std::string log;
    };
    // The id decides the first line of the log. 998 was not opened by this test, but an id with no
    // database behind it is reported as closed. The line added by dbcompile is the same for both.
    const std::vector<Case> cases = {
        {Dbptr{-5, dbALL, dbALL, dbALL}, "Bad database id -5 in db pointer\n"},
        {Dbptr{998, dbALL, dbALL, dbALL}, "Bad database id 998 (database was closed) in db pointer\n"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(run_dbcompile(k.db, "Attribute c Real ( 8 ) ;"), dbINVALID);
        EXPECT_EQ(take_log(), k.log + "dbcompile requires db pointer to database\n");
    }
}

TEST(SchemaCompileAtRunTimeDeathTest, NextFreeIdOfNoDatabaseEndsTheProcess) {
    // The call ends the process instead of returning an error, so it has to run in the child
    // process that EXPECT_EXIT starts. The text is matched against what the child writes to
    // standard error.
    EXPECT_EXIT(dbnext_free_relation_id_from_db(Dbptr{997, dbALL, dbALL, dbALL}), testing::ExitedWithCode(1),
                "dbnext_free_relation_id_from_db: couldn't find database!");
}

TEST(SchemaFiles, IncludedFileIsLookedForInOrder) {
    TempDir root, sdir;
    make_dir(root.file("db"));
    write_file(root.file("db/beside"), "");
    write_file(root.file("db/both"), "");
    write_file(sdir.file("both"), "");
    write_file(sdir.file("env_only"), "");
    make_dir(root.file("adir"));
    write_file(sdir.file("adir"), "");
    write_file(root.file("abs"), "");
    ScopedEnv env("SCHEMA_DIR", sdir.path());
    std::string db = root.file("db/demo");
    struct Case {
        std::string name;
        int result;
        std::string path;
    };
    // A path that names a regular file is taken as it stands, then the database's directory is
    // tried, then SCHEMA_DIR; "both" exists in the last two and the one beside the database wins.
    // The path to adir names a directory, so it is passed over and only its last part is looked
    // for along SCHEMA_DIR.
    const std::vector<Case> cases = {
        {root.file("abs"), 0, root.file("abs")},
        {"beside", 0, root.file("db/beside")},
        {"both", 0, root.file("db/both")},
        {"env_only", 0, sdir.file("env_only")},
        {root.file("adir"), 0, sdir.file("adir")},  // a directory: not beside, but along SCHEMA_DIR
        {"g_nowhere", -1, ""},
    };
    for (const Case &k : cases) {
        // Filled beforehand so that the failing case shows the buffer being emptied and not merely
        // left alone.
        char filename[LG_PATH_MAX] = "junk";
        std::string n = k.name;
        EXPECT_EQ(find_schemafile(filename, n.data(), db.data()), k.result) << k.name;
        EXPECT_EQ(std::string(filename), k.path) << k.name;
    }
}

TEST(SchemaFiles, TablePathElementsAndSubNames) {
    struct Case {
        std::string path;
        std::vector<std::pair<std::string, std::string>> elements;
    };
    // Elements are separated by colons, and an empty one stands for "."; "::" gives two elements
    // and not three, because nothing is returned after the last colon. A sub-name is split off
    // only when its braces end the element, so /r/{m}/ stays whole and in a{b}c{d} only the last
    // pair is split. Empty braces are kept after a single letter but dropped after two.
    const std::vector<Case> cases = {
        {"", {}},
        {"::", {{".", ""}, {".", ""}}},
        {":a:", {{".", ""}, {"a", ""}}},
        {"a:b", {{"a", ""}, {"b", ""}}},
        {"/ref/{master}:arch", {{"/ref", "master"}, {"arch", ""}}},
        {"x{y}", {{"x", "y"}}},
        {"{ab}", {{"", "ab"}}},
        {"a{}", {{"a{}", ""}}},
        {"ab{}", {{"ab", ""}}},
        {"abc}", {{"abc}", ""}}},
        {"/r/{m}/", {{"/r/{m}/", ""}}},
        {"a{b}c{d}", {{"a{b}c", "d"}}},
    };
    for (const Case &k : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        std::string p = k.path;
        // nxtpath moves this pointer past each element it returns, so the string must stay alive
        // and in place for the whole loop.
        char *rest = p.data();
        char dir[LG_PATH_MAX], sub[LG_PATH_MAX];
        while (nxtpath(dir, sub, &rest)) got.emplace_back(dir, sub);
        // The call that reports the end must also empty both buffers. For the empty path that is
        // the first call, made on buffers nothing has written to yet.
        EXPECT_EQ(dir[0], '\0') << k.path;
        EXPECT_EQ(sub[0], '\0') << k.path;
        EXPECT_EQ(got, k.elements) << k.path;
    }
}

TEST(SchemaFiles, TableFileIsFoundAlongThePath) {
    TempDir root;
    // Parents come before their children, because mkdir creates one level only. db/dirs/demo.site
    // is a directory with the name of a table file, used to show that it is not accepted as one.
    for (const char *d : {"db", "db/arch", "ref", "db/arch/sub", "db/dirs", "db/dirs/demo.site"}) make_dir(root.file(d));
    std::string db = root.file("db/demo");
    std::string ref = root.file("ref");
    struct Case {
        const char *what;
        std::vector<std::string> files;
        std::string dbpath;
        int result;
        std::string path;
    };
    // The file next to the database is tried first and wins over the path. In a path element the
    // sub-name replaces the database's own name: /ref/{master} looks for master.site, while arch
    // looks for demo.site. Relative elements start from the database's directory and not from the
    // working directory. When nothing is found the result is -1, but tblpath still gets the name
    // next to the database.
    const std::vector<Case> cases = {
        {"next to the database", {"db/demo.site", "ref/master.site"}, ref + "/{master}:arch", 0, db + ".site"},
        {"sub-name in an absolute element", {"ref/master.site", "db/arch/demo.site"}, ref + "/{master}:arch", 0,
         ref + "/master.site"},
        {"relative element", {"db/arch/demo.site"}, ref + "/{master}:arch", 0, root.file("db/arch/demo.site")},
        {"nothing found", {}, ref + "/{master}:arch", -1, db + ".site"},
        {"empty path", {"db/arch/demo.site"}, "", -1, db + ".site"},
        {"relative element with a sub-name", {"db/arch/sub/other.site"}, "arch/sub/{other}", 0,
         root.file("db/arch/sub/other.site")},
        {"directories are not table files", {}, "dirs", -1, db + ".site"},
        {"empty elements stand for the database's directory", {}, "::", -1, db + ".site"},
    };
    for (const Case &k : cases) {
        for (const std::string &f : k.files) write_file(root.file(f), "");
        char tblpath[LG_PATH_MAX];
        std::string d = db, p = k.dbpath;
        char table[] = "site";
        EXPECT_EQ(find_path(d.data(), table, p.data(), tblpath), k.result) << k.what;
        EXPECT_EQ(std::string(tblpath), k.path) << k.what;
        // Removed after each case, because a demo.site left beside the database would satisfy
        // every later search.
        for (const std::string &f : k.files) std::remove(root.file(f).c_str());
    }
}

TEST(SchemaFiles, ChkpathJoinsAndTellsRegularFiles) {
    TempDir dir;
    write_file(dir.file("demo.site"), "");
    // The slash is part of the argument, because chkpath puts its pieces together with nothing
    // between them: the directory with its slash, demo, a dot and site.
    std::string d = dir.path() + "/";
    char base[] = "demo", dot[] = ".", site[] = "site", arrival[] = "arrival";
    char buf[LG_PATH_MAX];
    // Set to a non-zero value so that the 0 expected below can come only from chkpath.
    errno = EINVAL;
    EXPECT_EQ(chkpath(buf, d.data(), base, dot, site, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(buf), dir.file("demo.site"));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(chkpath(buf, d.data(), base, dot, arrival, nullptr, nullptr), 0);
    // A missing file is an ordinary answer here, so the error left by the failed lookup must not
    // show in errno.
    EXPECT_EQ(errno, 0);
    // The joined path is written even when no such file exists, so a caller can use it to report
    // or create the file.
    EXPECT_EQ(std::string(buf), dir.file("demo.arrival"));
    EXPECT_EQ(chkpath(buf, d.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 0) << "a directory";
    // Longer than the buffer on purpose: the result must stop at LG_PATH_MAX - 1 characters and
    // leave the last place for the terminating null.
    std::string longname(5000, 'x');
    EXPECT_EQ(chkpath(buf, longname.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(buf).size(), static_cast<size_t>(LG_PATH_MAX - 1)) << "cut to fit";
}

}  // namespace
