// lgdb tables on the demo database: every table of the schema, the counts
// and sizes the library reads, the files, "absent" for the others, and
// the failures that must not look like an empty database.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "demo_copy.h"
#include "lg/db.h"
#include "messages.h"

namespace lgtest {
namespace {

// The output's lines after the header, by table name, up to the blank
// line before the locking.
std::map<std::string, std::vector<std::string>> rows_of(const Outcome &run) {
    std::map<std::string, std::vector<std::string>> rows;
    const auto lines = lines_of(run.out);
    for (size_t i = 1; i < lines.size() && !lines[i].empty(); i++) {
        auto words = words_of(lines[i]);
        if (!words.empty()) rows[words[0]] = words;
    }
    return rows;
}

TEST(LgdbTables, ListsEveryTableWithRecordsSizeAndFile) {
    DemoCopy demo;
    const Outcome run = lgdb({"tables", demo.db()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(words_of(lines_of(run.out)[0]), (std::vector<std::string>{"table", "records", "size", "file"}));
    const auto rows = rows_of(run);

    const std::map<std::string, long> present = {{"site", 20},    {"sitechan", 60}, {"event", 12}, {"origin", 12},
                                                 {"arrival", 120}, {"assoc", 120},   {"wfdisc", 60}, {"lastid", 5}};
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(demo.db().c_str()), const_cast<char *>("r"), &db), 0) << take_messages();
    long slots = 0;
    dbquery(db, dbTABLE_COUNT, &slots);
    EXPECT_EQ(static_cast<long>(rows.size()), slots);
    for (long t = 0; t < slots; t++) {
        Dbptr table = db;
        table.table = t;
        char *name = nullptr;
        ASSERT_EQ(dbquery(table, dbTABLE_NAME, &name), 0);
        long size = 0;
        dbquery(table, dbRECORD_SIZE, &size);
        ASSERT_TRUE(rows.count(name)) << name;
        const auto &row = rows.at(name);
        ASSERT_EQ(row.size(), 4u) << name;
        EXPECT_EQ(row[2], std::to_string(size)) << name;
        const auto it = present.find(name);
        if (it == present.end()) {
            EXPECT_EQ(row[1], "-") << name;
            EXPECT_EQ(row[3], "absent") << name;
            continue;
        }
        EXPECT_EQ(row[1], std::to_string(it->second)) << name;
        EXPECT_EQ(row[3], demo.db() + "." + name);
        EXPECT_EQ(static_cast<long>(std::filesystem::file_size(row[3])), it->second * size) << name;
    }
    dbclose(db);
}

// The last line says how writers lock the tables: from the descriptor,
// else from DBLOCKS, which the demo's plain descriptor leaves it to.
TEST(LgdbTables, EndsWithTheLockingOfTheDatabase) {
    DemoCopy demo;
    const struct {
        std::string descriptor;
        std::optional<std::string> dblocks;
        std::string line;
    } cases[] = {
        {"css3.0\n", std::nullopt, "locking: none (programs writing at the same time can collide)"},
        {"css3.0\n", "", "locking: local"},
        {"css3.0\n", "none", "locking: none (programs writing at the same time can collide)"},
        {"#\nschema css3.0\ndblocks local\n", "none", "locking: local"},
        {"#\nschema css3.0\ndblocks none\n", "local", "locking: none (programs writing at the same time can collide)"},
        {"#\nschema css3.0\ndblocks nfs\ndbidserver 127.0.0.1:7001\n", std::nullopt,
         "locking: nfs (lock files), ids from 127.0.0.1:7001"},
    };
    for (const auto &c : cases) {
        write_file(demo.db(), c.descriptor);
        ScopedEnv locks("DBLOCKS", c.dblocks);
        const Outcome run = lgdb({"tables", demo.db()});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto lines = lines_of(run.out);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2], "") << c.descriptor;
        EXPECT_EQ(lines.back(), c.line) << c.descriptor;
    }
}

TEST(LgdbTables, TableFilesWithoutADescriptorAreADatabase) {
    DemoCopy demo;
    std::filesystem::remove(demo.db());
    const Outcome run = lgdb({"tables", demo.db()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(rows_of(run).at("origin")[1], "12");
}

TEST(LgdbTables, AFileOfTheWrongLengthIsReportedNotShownEmpty) {
    DemoCopy demo;
    const std::string assoc = demo.db() + ".assoc";
    write_file(assoc, read_file(assoc) + "xyz");
    // Broken an hour ago: the library does not wait for an append in
    // progress to complete it.
    std::filesystem::last_write_time(assoc, std::filesystem::last_write_time(assoc) - std::chrono::hours(1));
    const Outcome run = lgdb({"tables", demo.db()});
    EXPECT_EQ(run.status, 1);
    const auto rows = rows_of(run);
    EXPECT_EQ(rows.at("assoc")[1], "invalid");
    EXPECT_EQ(rows.at("arrival")[1], "120");
    EXPECT_NE(run.err.find("Table '" + demo.db() + ".assoc' has invalid length 18363."), std::string::npos)
        << run.err;
    const std::string reason = demo.db() + ".assoc: 18363 bytes are not a whole number of assoc records of 153 bytes";
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;

    // Nor does show pass it off as a table without records.
    const Outcome show = lgdb({"show", demo.db() + ".assoc"});
    EXPECT_EQ(show.status, 1);
    EXPECT_EQ(show.out, "");
    EXPECT_NE(show.err.find(reason), std::string::npos) << show.err;
}

// A table file that is there but can't be read is a failure, not an empty
// or absent table: tables, show and eval say why and exit 1.
TEST(LgdbTables, AnUnreadableTableFileIsAFailure) {
    const struct {
        const char *what;
        std::function<void(const std::string &)> spoil;
        std::string reason;  // in the message, after the path
    } cases[] = {
        {"a loop of symbolic links",
         [](const std::string &path) {
             std::filesystem::remove(path);
             std::filesystem::create_symlink(path, path);
         },
         "Too many levels of symbolic links"},
        {"a directory",
         [](const std::string &path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         " is not a plain file."},
        {"no read permission", [](const std::string &path) { chmod(path.c_str(), 0); }, "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "no read permission" && geteuid() == 0) continue;  // root reads anything
        DemoCopy demo;
        const std::string site = demo.db() + ".site";
        c.spoil(site);
        const Outcome tables = lgdb({"tables", demo.db()});
        EXPECT_EQ(tables.status, 1);
        const auto rows = rows_of(tables);
        EXPECT_EQ(rows.at("site")[1], "unreadable");
        EXPECT_EQ(rows.at("origin")[1], "12");
        EXPECT_NE(tables.err.find(site), std::string::npos) << tables.err;
        EXPECT_NE(tables.err.find(c.reason), std::string::npos) << tables.err;
        // Met by several calls, the reason is printed once.
        EXPECT_EQ(tables.err.find(c.reason), tables.err.rfind(c.reason)) << tables.err;
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"show", site}, std::vector<std::string>{"eval", site, "lat"}}) {
            const Outcome run = lgdb(args);
            EXPECT_EQ(run.status, 1) << args[0];
            EXPECT_EQ(run.out, "") << args[0];
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << args[0] << ": " << run.err;
        }
    }
}

TEST(LgdbTables, FailsWithoutADatabaseOrArguments) {
    DemoCopy demo;
    const std::string nothing = demo.dir().file("nothing");
    Outcome run = lgdb({"tables", nothing});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no database " + nothing +
                           ": there is neither a descriptor file nor a table file of that name"),
              std::string::npos)
        << run.err;

    run = lgdb({"tables"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: lgdb tables DATABASE"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace lgtest
