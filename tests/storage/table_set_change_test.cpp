// A change over several tables killed at each of its steps in turn: the
// next writer (an append, an open for writing, a change of its own)
// undoes it when its intent is torn and finishes it when the intent is
// whole; readers meanwhile read the tables before it, dbunfinished_changes
// says what is left, and nothing is left beside the tables once it is
// settled.  A change whose writer is alive is never settled under it, in
// any locking mode, and an append made meanwhile lands after it.  The
// intent file's forms read as the next writer must take them.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <thread>

#include "access_fixture.h"
#include "storage/change_files.h"
#include "storage/p_storage.h"
#include "storage/table_set_change.h"

namespace {

using lgtest::read_file;
using lgtest::write_file;

// The tables before the change, and after it: every record's sta says
// which, so that a reader can tell a mix.
struct Contents {
    const char *sta;
    long readings, plains;
};
constexpr Contents kOld{"old", 5, 3};
constexpr Contents kNew{"new", 2, 4};

std::string readings(const Contents &c) {
    std::string out;
    for (long i = 0; i < c.readings; i++)
        out += accesstest::reading_record(c.sta, ("r" + std::to_string(i)).c_str(), i, 2024001, 1.5, 1.7e9, 1.7e9);
    return out;
}

std::string plains(const Contents &c) {
    std::string out;
    for (long i = 0; i < c.plains; i++) out += accesstest::plain_record(c.sta, static_cast<double>(i));
    return out;
}

// The steps the writer of a change over two tables reports, in order, and
// what a writer killed after each leaves: what readers see until the next
// writer, what dbunfinished_changes says, and what the next writer leaves.
struct Step {
    const char *name;
    bool readers_see_new;
    const char *told;  // "" for nothing
    bool settled_new;
};
const Step kSteps[] = {
    {"locked", false, "", false},          {"planned", false, " [torn]", false},
    {"written", false, " [torn]", false},  {"kept", false, " [torn]", false},
    {"recorded", false, " [whole]", true}, {"placed", false, " [whole]", true},
    {"placed", false, " [whole]", true},   {"done", true, " [done]", true},
    {"finished", true, "", true},
};

// The hook of a child killed at step kill_at (counted from 1).
int kill_at = 0;
int steps_seen = 0;
void kill_at_step(const char *) {
    if (++steps_seen == kill_at) kill(getpid(), SIGKILL);
}

// The hook of a child that waits at the first step hold_at for a byte on
// hold_fd, having said so on held_fd.
std::string hold_at;
int hold_fd = -1, held_fd = -1;
void hold_at_step(const char *step) {
    if (hold_at != step) return;
    hold_at.clear();
    char c = 'x';
    if (write(held_fd, &c, 1) != 1 || read(hold_fd, &c, 1) != 1) _exit(40);
}

class TableSetChangeTest : public accesstest::AccessTest, public ::testing::WithParamInterface<const char *> {
  protected:
    // A database `name` in locking mode GetParam() whose reading and plain
    // tables hold kOld, written by hand: the test process never opens it,
    // so that every child opens it anew, as other programs would.
    std::string make(const std::string &name) {
        write_file(dir.file("access"), accesstest::kSchema);
        const std::string locks = GetParam();
        write_file(dir.file(name), "# descriptor\nschema access\ndblocks " +
                                       (locks == "nfs" ? std::string("nfs\ndbidserver localhost:9") : locks) + "\n");
        write_file(table_file("reading", name), readings(kOld));
        write_file(table_file("plain", name), plains(kOld));
        return dir.file(name);
    }

    static Table *table_of(Dbptr db, const char *name) {
        lg_resolve::Resolved reach;
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
        return lg_resolve::resolve(t, reach) == dbTABLE_LEVEL ? reach.table : nullptr;
    }

    // In a child: opens path r+ and changes the tables named to `to`.
    static int change(const std::string &path, const Contents &to, const std::vector<const char *> &names) {
        Dbptr db;
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 20;
        std::vector<Table *> tables;
        for (const char *name : names) tables.push_back(table_of(db, name));
        lg_storage::TableSetChange set(lg_resolve::database_at(db.database), "test");
        if (!set.lock(tables)) return 21;
        if (!set.plan(tables)) return 22;
        for (size_t i = 0; i < names.size(); i++) {
            const std::string text = std::strcmp(names[i], "reading") == 0 ? readings(to) : plains(to);
            if (!set.rewrite(tables[i])->write_records(text.data(), text.size())) return 23;
        }
        return set.commit() ? 0 : 24;
    }

    // The stas of a table's records, as a reader in this process sees them
    // now (counting the table first, as a reader that looks again does).
    static std::string stas(Dbptr db, const char *name) {
        Dbptr t = dblookup(db, nullptr, const_cast<char *>(name), nullptr, nullptr);
        long n = 0;
        dbquery(t, dbRECORD_COUNT, &n);
        std::string out;
        for (t.record = 0; t.record < n; t.record++) {
            char sta[16] = "";
            dbgetv(t, nullptr, "sta", sta, nullptr);
            out += std::string(out.empty() ? "" : " ") + sta;
        }
        return out;
    }
    static std::string stas_of(const Contents &c, long readings, long plains) {
        std::string r, p;
        for (long i = 0; i < readings; i++) r += std::string(r.empty() ? "" : " ") + c.sta;
        for (long i = 0; i < plains; i++) p += std::string(p.empty() ? "" : " ") + c.sta;
        return r + " | " + p;
    }
    static std::string state(Dbptr db) { return stas(db, "reading") + " | " + stas(db, "plain"); }

    // What a fresh reader in another process sees: the tables, then the
    // unfinished changes it is told of (their state words).
    std::string look(const std::string &path) {
        const std::string out = dir.file("look");
        const int rc = accesstest::in_child([&] {
            Dbptr db;
            if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db) != 0) return 10;
            std::string seen = state(db);
            Tbl *changes = dbunfinished_changes(db);
            for (long i = 0; i < maxtbl(changes); i++) {
                const std::string text = static_cast<char *>(gettbl(changes, i));
                seen += text.find("under way") != std::string::npos          ? " [under way]"
                        : text.find("is done") != std::string::npos          ? " [done]"
                        : text.find("recorded whole") != std::string::npos   ? " [whole]"
                        : text.find("recorded in part") != std::string::npos ? " [torn]"
                                                                              : " [" + text + "]";
            }
            freetbl(changes, free);
            write_file(out, seen);
            return 0;
        });
        return rc == 0 ? read_file(out) : "reader failed " + std::to_string(rc);
    }

    // What lies beside the tables but descriptors, schema, table files,
    // lock files and the test's own files.
    std::vector<std::string> debris() const {
        std::vector<std::string> out;
        for (const std::string &name : lgtest::dir_entries(dir.path()))
            if (name != "access" && name.rfind("look", 0) != 0 && name.rfind("db", 0) != 0 && name.rfind(".%", 0) != 0)
                out.push_back(name);
        return out;
    }
};

TEST_P(TableSetChangeTest, AChangeKilledAtEachStepIsUndoneOrFinishedByTheNextWriter) {
    // The next writer: a process that opened the database for writing and
    // counted plain before the change began, then appends to plain or
    // makes a change of its own over reading alone; or a process that
    // opens the database for writing once the writer is dead.
    enum class Next { append, change, open };
    const Contents own{"own", 1, 0};
    for (size_t k = 1; k <= std::size(kSteps); k++) {
        const Step &step = kSteps[k - 1];
        for (Next next : {Next::append, Next::change, Next::open}) {
            const std::string name = "db" + std::to_string(k) + "_" + std::to_string(static_cast<int>(next));
            SCOPED_TRACE("killed after step " + std::to_string(k) + " (" + step.name + "), next writer " +
                         std::to_string(static_cast<int>(next)));
            const std::string path = make(name);
            const Contents settled = step.settled_new ? kNew : kOld;

            int ready[2], go[2];
            ASSERT_EQ(pipe(ready), 0);
            ASSERT_EQ(pipe(go), 0);
            pid_t writer = -1;
            if (next != Next::open) writer = accesstest::start_child([&] {
                Dbptr db;
                if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 10;
                Dbptr p = dblookup(db, nullptr, const_cast<char *>("plain"), nullptr, nullptr);
                Dbptr r = dblookup(db, nullptr, const_cast<char *>("reading"), nullptr, nullptr);
                long n = 0, m = 0;
                if (dbquery(p, dbRECORD_COUNT, &n) < 0 || n != 3 || dbquery(r, dbRECORD_COUNT, &m) < 0) return 11;
                char c = 'x';
                if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) return 12;
                if (next == Next::change) {
                    lg_storage::TableSetChange set(lg_resolve::database_at(db.database), "test");
                    Table *t = table_of(db, "reading");
                    const std::string text = readings(own);
                    if (!set.lock({t}) || !set.plan({t}) || !set.rewrite(t)->write_records(text.data(), text.size()))
                        return 13;
                    return set.commit() ? 0 : 14;
                }
                return dbaddv(p, nullptr, "sta", "late", "value", 9.0, nullptr) == settled.plains ? 0 : 15;
            });
            // Only the child writes ready and reads go: a child gone early
            // ends the read.
            close(ready[1]);
            close(go[0]);
            char c = 'x';
            if (next != Next::open) {
                ASSERT_EQ(read(ready[0], &c, 1), 1) << "next writer: " << accesstest::wait_child(writer);
            }

            const int killed = accesstest::in_child([&] {
                kill_at = static_cast<int>(k);
                lg_storage::set_change_step_hook(kill_at_step);
                change(path, kNew, {"reading", "plain"});
                return 30;  // not killed: a step too few
            });
            ASSERT_EQ(killed, -1);

            // Readers read the tables before the change until it is done,
            // and are told what is left.
            const Contents now = step.readers_see_new ? kNew : kOld;
            const std::string seen = stas_of(now, now.readings, now.plains) + step.told;
            EXPECT_EQ(look(path), seen);

            std::string expected = stas_of(settled, settled.readings, settled.plains);
            if (next == Next::open) {
                EXPECT_EQ(accesstest::in_child([&] {
                              Dbptr db;
                              return dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) == 0
                                         ? 0
                                         : 10;
                          }),
                          0);
            } else {
                ASSERT_EQ(write(go[1], &c, 1), 1);
                EXPECT_EQ(accesstest::wait_child(writer), 0) << lgtest::take_messages();
            }
            close(ready[0]);
            close(go[1]);
            if (next == Next::append) expected += " late";
            if (next == Next::change) expected = "own" + expected.substr(expected.find(" |"));
            EXPECT_EQ(look(path), expected);
            EXPECT_EQ(debris(), std::vector<std::string>{});
        }
    }
}

// A reader that had both tables open before the change, and counts them
// again while the change is recorded whole and one table already renamed
// over: it stays on the tables before it, then moves once it is finished.
TEST_P(TableSetChangeTest, AReaderThatHadTheTablesOpenStaysOnThemUntilTheChangeIsFinished) {
    const std::string path = make("db");
    int ask[2], told[2], hold[2], held[2];
    ASSERT_EQ(pipe(ask), 0);
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(hold), 0);
    ASSERT_EQ(pipe(held), 0);
    const std::string out = dir.file("look");
    // Looks when asked, writing what it saw each time.
    const pid_t reader = accesstest::start_child([&] {
        close(ask[1]);  // so that the test's close ends the reads
        Dbptr db;
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db) != 0) return 10;
        char c;
        while (read(ask[0], &c, 1) == 1) {
            write_file(out, state(db));
            if (write(told[1], &c, 1) != 1) return 11;
        }
        return 0;
    });
    auto seen = [&] {
        char c = 'x';
        if (write(ask[1], &c, 1) != 1 || read(told[0], &c, 1) != 1) return std::string("reader gone");
        return read_file(out);
    };
    EXPECT_EQ(seen(), stas_of(kOld, 5, 3));
    // The writer waits after its first rename.
    const pid_t writer = accesstest::start_child([&] {
        hold_at = "placed";
        hold_fd = hold[0];
        held_fd = held[1];
        lg_storage::set_change_step_hook(hold_at_step);
        return change(path, kNew, {"reading", "plain"});
    });
    char c;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    EXPECT_EQ(seen(), stas_of(kOld, 5, 3));
    EXPECT_EQ(look(path), stas_of(kOld, 5, 3) + " [under way]");
    ASSERT_EQ(write(hold[1], &c, 1), 1);
    EXPECT_EQ(accesstest::wait_child(writer), 0);
    EXPECT_EQ(seen(), stas_of(kNew, 2, 4));
    close(ask[1]);
    EXPECT_EQ(accesstest::wait_child(reader), 0);
    EXPECT_EQ(debris(), std::vector<std::string>{});
}

// While the writer is at work (held after its intent is whole), an open
// for writing leaves its change alone, and an append waits for it and
// lands in the new table: in every mode, none included, since the writer
// holds the intent's own lock.
TEST_P(TableSetChangeTest, AChangeUnderWayIsLeftToItsWriterAndAnAppendLandsAfterIt) {
    const std::string path = make("db");
    int hold[2], held[2];
    ASSERT_EQ(pipe(hold), 0);
    ASSERT_EQ(pipe(held), 0);
    const pid_t writer = accesstest::start_child([&] {
        hold_at = "recorded";
        hold_fd = hold[0];
        held_fd = held[1];
        lg_storage::set_change_step_hook(hold_at_step);
        return change(path, kNew, {"reading", "plain"});
    });
    char c;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    EXPECT_EQ(accesstest::in_child([&] {
                  Dbptr db;
                  return dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) == 0 ? 0 : 10;
              }),
              0);
    EXPECT_EQ(look(path), stas_of(kOld, 5, 3) + " [under way]");
    const std::string added = dir.file("look.added");
    const pid_t appender = accesstest::start_child([&] {
        Dbptr db;
        if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 10;
        Dbptr p = dblookup(db, nullptr, const_cast<char *>("plain"), nullptr, nullptr);
        const long r = dbaddv(p, nullptr, "sta", "late", "value", 9.0, nullptr);
        write_file(added, std::to_string(r));
        return r >= 0 ? 0 : 11;
    });
    // Not before the change is let go.
    usleep(200000);
    EXPECT_NE(access(added.c_str(), F_OK), 0) << "appended during the change: " << read_file(added);
    ASSERT_EQ(write(hold[1], &c, 1), 1);
    EXPECT_EQ(accesstest::wait_child(writer), 0);
    EXPECT_EQ(accesstest::wait_child(appender), 0);
    EXPECT_EQ(read_file(added), "4");
    EXPECT_EQ(look(path), stas_of(kNew, 2, 4) + " late");
    EXPECT_EQ(debris(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, TableSetChangeTest, ::testing::Values("none", "local", "nfs"));

// Threads of a process that opened the database before a change over its
// tables was left whole by a killed writer, all appending at once: one of
// them finishes the change, the others wait for it, and every record lands
// once in the new tables.
class ChangeSettleThreads : public TableSetChangeTest {};

TEST_P(ChangeSettleThreads, AppendsFromManyThreadsFinishTheChangeOnceAndAreAllKept) {
    constexpr int kThreads = 8;
    constexpr long kEach = 20;
    const std::string path = make("db");
    Dbptr db;
    ASSERT_EQ(dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db), 0) << lgtest::take_messages();
    // Killed once its intent is whole: after locked, planned, written,
    // kept and recorded.
    ASSERT_EQ(accesstest::in_child([&] {
                  kill_at = 5;
                  lg_storage::set_change_step_hook(kill_at_step);
                  change(path, kNew, {"reading", "plain"});
                  return 30;
              }),
              -1);
    Dbptr plain = dblookup(db, nullptr, const_cast<char *>("plain"), nullptr, nullptr);
    std::vector<std::thread> threads;
    std::vector<long> failed(kThreads, 0);
    for (int k = 0; k < kThreads; k++)
        threads.emplace_back([&, k] {
            for (long i = 0; i < kEach; i++)
                if (dbaddv(plain, nullptr, "sta", "late", "value", static_cast<double>(100 * k + i), nullptr) < 0)
                    failed[k]++;
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failed, std::vector<long>(kThreads, 0)) << lgtest::take_messages();
    std::set<long> values;
    long n = 0;
    dbquery(plain, dbRECORD_COUNT, &n);
    EXPECT_EQ(n, kNew.plains + kThreads * kEach);
    for (plain.record = kNew.plains; plain.record < n; plain.record++) {
        double v = 0;
        dbgetv(plain, nullptr, "value", &v, nullptr);
        values.insert(static_cast<long>(v));
    }
    EXPECT_EQ(static_cast<long>(values.size()), kThreads * kEach);
    dbclose(db);
    EXPECT_EQ(look(path).substr(0, stas_of(kNew, 2, 4).size()), stas_of(kNew, 2, 4));
    EXPECT_EQ(debris(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, ChangeSettleThreads, ::testing::Values("none", "local"));



// The intent as the next writer takes it: whole only with every line
// ended and the end line counting the tables, done only with the whole
// done line after it; cut short before the end line, torn; anything else,
// a form it leaves alone.
TEST(ChangeIntent, EachFormReadsAsTheNextWriterMustTakeIt) {
    using lg_storage::IntentState;
    const struct {
        const char *text;
        IntentState state;
        std::vector<std::string> tables;
    } cases[] = {
        {"", IntentState::torn, {}},
        {"chan", IntentState::torn, {}},
        {"change 1\n", IntentState::torn, {}},
        {"change 1\ntable origin\ntab", IntentState::torn, {"origin"}},
        {"change 1\ntable origin\ntable lastid\n", IntentState::torn, {"origin", "lastid"}},
        {"change 1\ntable origin\ntable lastid\nend 2", IntentState::torn, {"origin", "lastid"}},
        {"change 1\ntable origin\ntable lastid\nend 2\n", IntentState::complete, {"origin", "lastid"}},
        {"change 1\ntable origin\ntable lastid\nend 2\ndon", IntentState::complete, {"origin", "lastid"}},
        {"change 1\ntable origin\ntable lastid\nend 2\ndone", IntentState::complete, {"origin", "lastid"}},
        {"change 1\ntable origin\ntable lastid\nend 2\ndone\n", IntentState::finished, {"origin", "lastid"}},
        {"change 1\ntable origin\ntable lastid\nend 2\ndone\ndone\n", IntentState::unknown, {}},
        {"change 1\ntable origin\ntable lastid\nend 2\nnext\n", IntentState::unknown, {}},
        {"change 1\ntable origin\ntable lastid\nend 1\n", IntentState::unknown, {"origin", "lastid"}},
        {"change 1\ntable origin\nend 1\nend 1\n", IntentState::unknown, {"origin"}},
        {"change 2\ntable origin\nend 1\n", IntentState::unknown, {}},
        {"change 1\ntable \nend 1\n", IntentState::unknown, {}},
        {"something else\n", IntentState::unknown, {}},
    };
    lgtest::TempDir dir;
    const lg_storage::ChangePlace place(dir.file("db"));
    EXPECT_EQ(lg_storage::read_intent(place).state, IntentState::none);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write_file(place.intent(), c.text);
        const lg_storage::Intent intent = lg_storage::read_intent(place);
        EXPECT_EQ(intent.state, c.state);
        if (c.state != IntentState::unknown) {
            EXPECT_EQ(intent.tables, c.tables);
        }
    }
}

// The names of a change's files follow from a table file's path alone.
TEST(ChangeIntent, TheFilesOfAChangeAreNamedFromTheTablePath) {
    const struct {
        const char *path, *table;
        const char *intent, *after, *before;
    } cases[] = {
        {"/d/demo.origin", "origin", "/d/.demo.change", "/d/.demo.origin.after", "/d/.demo.origin.before"},
        {"demo.origin", "origin", ".demo.change", ".demo.origin.after", ".demo.origin.before"},
        {"/d/a.b.lastid", "lastid", "/d/.a.b.change", "/d/.a.b.lastid.after", "/d/.a.b.lastid.before"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const lg_storage::ChangePlace place = lg_storage::ChangePlace::of_table(c.path, c.table);
        EXPECT_EQ(place.intent(), c.intent);
        EXPECT_EQ(place.after(c.table), c.after);
        EXPECT_EQ(place.before(c.table), c.before);
        EXPECT_EQ(place.table(c.table), c.path);
    }
    // A path that does not end in the table's name has no place.
    EXPECT_TRUE(lg_storage::ChangePlace::of_table("/d/demo.origin", "arrival").empty());
    EXPECT_TRUE(lg_storage::ChangePlace::of_table("/d/.origin", "origin").empty());
}

// An intent of a form this library can't read stops every writer of the
// tables beside it, which says why, and a reader is told of it.
using UnknownIntent = accesstest::AccessTest;

TEST_F(UnknownIntent, StopsTheWritersBesideIt) {
    write_file(dir.file("access"), accesstest::kSchema);
    write_file(dir.file("db"), "# descriptor\nschema access\ndblocks local\n");
    write_file(table_file("plain"), plains(kOld));
    write_file(dir.file(".db.change"), "change 9\n");
    const std::string path = dir.file("db");
    EXPECT_EQ(accesstest::in_child([&] {
                  Dbptr db;
                  if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r+"), &db) != 0) return 10;
                  Dbptr p = dblookup(db, nullptr, const_cast<char *>("plain"), nullptr, nullptr);
                  if (dbaddv(p, nullptr, "sta", "late", "value", 9.0, nullptr) >= 0) return 11;
                  const std::string said = lgtest::take_messages();
                  return said.find("is not one this library can read") != std::string::npos ? 0 : 12;
              }),
              0);
    EXPECT_EQ(read_file(table_file("plain")), plains(kOld));
    const std::string out = dir.file("look");
    EXPECT_EQ(accesstest::in_child([&] {
                  Dbptr db;
                  if (dbopen(const_cast<char *>(path.c_str()), const_cast<char *>("r"), &db) != 0) return 10;
                  Tbl *changes = dbunfinished_changes(db);
                  write_file(out, maxtbl(changes) == 1 ? static_cast<char *>(gettbl(changes, 0)) : "");
                  freetbl(changes, free);
                  return 0;
              }),
              0);
    EXPECT_NE(read_file(out).find("in a form this library can't read"), std::string::npos) << read_file(out);
}

}  // namespace
