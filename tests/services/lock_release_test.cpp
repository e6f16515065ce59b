// Whatever refuses a record after a table's file lock is taken (checked
// insertion, merging, id drawing, remarks, a change in place) lets the lock go:
// another process then appends to the same table without waiting.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "p_resolve.h"
#include "services_fixture.h"
#include "storage/p_storage.h"

namespace servicestest {
namespace {

using lgtest::take_messages;

Dbptr table_of(Dbptr db, const char *table) { return dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr); }

long count_of(Dbptr db, const char *table) {
    long n = -1;
    dbquery(table_of(db, table), dbRECORD_COUNT, &n);
    return n;
}

// Whether this process still holds table's file lock.
bool lock_held_here(Dbptr db, const char *table) {
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(table_of(db, table), reach) != dbTABLE_LEVEL || !reach.table) return false;
    return lg_storage::table_lock_holder(reach.table) != lg_storage::Lock_holder::nobody_here;
}

// A forked process appends one record with `add`; true when it did so
// within a few seconds (a lock left held makes it wait until the alarm
// ends it).
bool other_process_appends(const std::function<long()> &add) {
    const int status = lgtest::in_child([&] {
        alarm(5);
        const long added = add();
        if (added < 0) elog_print(stderr, 0);
        return added >= 0 ? 0 : 1;
    });
    return status == 0;
}

class LockReleaseTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        db = open_db();
        add_origins(db, {1, 2, 3});
        ASSERT_GE(dbaddv(db, const_cast<char *>("assoc"), "arid", 10L, "orid", 1L, "sta", "AAA", "phase", "P", nullptr),
                  0)
            << take_messages();
        add_lastid(db, "arid", 10);
        take_messages();
    }
    Dbptr db{};
};

TEST_F(LockReleaseTest, RefusedAfterTheLockIsTakenLeavesTheTableUnlocked) {
    struct Case {
        const char *what;
        const char *table;               // the table whose lock is at stake
        std::function<long(Dbptr)> refused;  // must fail after taking that lock
        std::function<long(Dbptr)> append;   // what the other process then adds
    };
    // Each case's other process adds a record of its own (a repeat would
    // add nothing).
    static long serial = 100;
    const auto add_assoc = [](Dbptr d) {
        return dbaddv(d, const_cast<char *>("assoc"), "arid", serial, "orid", 3L, "sta", "ZZZ", "phase", "P", nullptr);
    };
    const auto add_remark = [](Dbptr d) {
        return dbaddv(d, const_cast<char *>("remark"), "commid", serial, "lineno", 1L, "remark",
                      ("line " + std::to_string(serial)).c_str(), nullptr);
    };
    const auto add_lastid_record = [](Dbptr d) {
        return dbaddv(d, const_cast<char *>("lastid"), "keyname", "evid", "keyvalue", serial, nullptr);
    };
    const Case cases[] = {
        {"checked insertion of a record holding a control character", "assoc",
         [](Dbptr d) {
             return dbaddv(d, const_cast<char *>("assoc"), "arid", 11L, "orid", 2L, "sta", "B\001B", "phase", "P",
                           nullptr);
         },
         add_assoc},
        {"checked insertion of a record given as text with a control character", "assoc",
         [](Dbptr d) {
             Dbptr assoc = table_of(d, "assoc");
             assoc.record = 0;
             char *text = nullptr;
             if (dbget(assoc, nullptr) != 0) return 0L;
             Dbptr scratch = assoc;
             scratch.record = dbSCRATCH;
             lg_resolve::Resolved reach;
             if (lg_resolve::resolve(scratch, reach) != dbRECORD_LEVEL) return 0L;
             std::string copy(reach.location, static_cast<size_t>(reach.length));
             copy.replace(0, 8, "      12");  // a new arid
             copy[20] = '\002';
             text = copy.data();
             return dbaddchk(table_of(d, "assoc"), text);
         },
         add_assoc},
        {"a merged record holding a control character", "assoc",
         [this](Dbptr d) {
             // The source database's one assoc record is record 0 under a
             // new arid, with a control character in it.
             Dbptr assoc = table_of(d, "assoc");
             assoc.record = 0;
             char text[512] = {};
             if (dbget(assoc, text) != 0) return 0L;
             std::string record(text);
             record.replace(0, 8, "      13");
             record[20] = '\003';
             lgtest::write_file(dir.file("src"), "#\nschema css3.0\n");
             lgtest::write_file(dir.file("src.assoc"), record);
             std::string source_path = dir.file("src");
             Dbptr source{};
             if (dbopen(source_path.data(), const_cast<char *>("r"), &source) != 0) return 0L;
             Arr *chosen = newarr(nullptr);
             Stbl *records = newstbl(nullptr);
             addstbl(records, reinterpret_cast<void *>(static_cast<intptr_t>(0)));
             setarr(chosen, "assoc", records);
             const long before = count_of(d, "assoc");
             lgtest::stderr_of([&] { dbadd2db(source, chosen, 0, d, dbinvalid()); });
             const long after = count_of(d, "assoc");
             freestbl(records, nullptr);
             freearr(chosen, nullptr);
             dbclose(source);
             // dbadd2db answers nothing: the refusal is the record's absence.
             return after == before ? dbINVALID : after;
         },
         add_assoc},
        {"checked insertion of a record whose key conflicts", "assoc",
         [](Dbptr d) {
             return dbaddv(d, const_cast<char *>("assoc"), "arid", 10L, "orid", 1L, "sta", "QQQ", "phase", "P",
                           nullptr);
         },
         add_assoc},
        {"checked insertion of a record with a null primary key", "assoc",
         [](Dbptr d) { return dbaddv(d, const_cast<char *>("assoc"), "sta", "NNN", nullptr); }, add_assoc},
        {"a remark line holding a control character", "remark",
         [](Dbptr d) {
             Dbptr origin = table_of(d, "origin");
             origin.record = 1;
             std::string text = "bad\001line";  // cut into lines in place
             return dbadd_remark(origin, text.data());
         },
         add_remark},
        {"a second remark line holding a control character", "remark",
         [](Dbptr d) {
             Dbptr origin = table_of(d, "origin");
             origin.record = 2;
             // Wider than the field: the second line is the refused one.
             std::string text =
                 "a first line long enough to fill the whole remark field of its record and go on past its end into "
                 "a second line with a \001 in it";
             return dbadd_remark(origin, text.data());
         },
         add_remark},
        {"an id whose name holds a control character", "lastid",
         [](Dbptr d) { return dbnextid(d, const_cast<char *>("ev\001id")); },
         add_lastid_record},
        // Last: it empties assoc.
        {"deleting a record another process has just cut away", "assoc",
         [](Dbptr d) {
             Dbptr assoc = table_of(d, "assoc");
             if (lgtest::in_child([&] { return dbtruncate(assoc, 0) == 0 ? 0 : 1; }) != 0) return 0L;
             // This process still counts the record: the change finds it
             // gone only once it holds the lock.
             assoc.record = 0;
             return static_cast<long>(dbdelete(assoc));
         },
         add_assoc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.refused(db), 0);
        take_messages();
        const long before = count_of(db, c.table);
        EXPECT_FALSE(lock_held_here(db, c.table));
        EXPECT_TRUE(other_process_appends([&] { return c.append(db); })) << take_messages();
        // The record the other process added is seen here.
        EXPECT_EQ(count_of(db, c.table), before + 1);
        serial++;
    }
}

}  // namespace
}  // namespace servicestest
