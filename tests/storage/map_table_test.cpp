// Opening and mapping table files: existing, missing, empty and broken
// files in both open modes, files that grow and shrink under another
// process, and tables held in memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "storage_fixture.h"

namespace {

using lgtest::read_file;
using lgtest::take_messages;
using lgtest::write_file;
using storagetest::age_file;
using storagetest::in_child;
using storagetest::site_record;
using storagetest::start_child;
using storagetest::stderr_of;
using storagetest::wait_child;

// The tests put table files on disk, map them through the fixture or map_table itself, and look at
// the Table that results: its descriptor, data, size, count and writeable flag. Mapping the same
// table again is how a change to the file is noticed, and several tests do that after a child
// process has changed it.
class MapTable : public storagetest::StorageTest {};

// Each record is 25 bytes, so the three start at offsets 0, 25 and 50 and the file is 75 bytes
// long. The offsets and sizes in the tests below come from this.
std::string three_sites() {
    return site_record("AAK", 100) + site_record("BBB", 200) + site_record("CCC", 300);
}

TEST_F(MapTable, MapsAnExistingFileInPlace) {
    write_file(dir.file("db.site"), three_sites());
    Dbptr db = open("r");
    Dbptr site = ptr(db, "site");

    char *location = nullptr;
    long length = 0;
    Table *table = nullptr;
    // Resolving the pointer maps the table on the way; opening the database alone isn't relied on
    // for that. Outputs the caller doesn't want are passed as null.
    ASSERT_EQ(dbresolve(site, nullptr, nullptr, &table, nullptr, &location, &length), dbTABLE_LEVEL)
        << take_messages();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count, 3);
    EXPECT_EQ(table->size, 75u);
    EXPECT_EQ(length, 75);
    EXPECT_EQ(std::string(location, 75), three_sites());
    EXPECT_EQ(table->writeable, 0);
    EXPECT_GE(table->fd, 0);
    // maxsize is the room set aside for a table in memory, so it stays 0 for one that is backed by
    // a file.
    EXPECT_EQ(table->maxsize, 0u);
    EXPECT_STREQ(table->path, dir.file("db.site").c_str());
    EXPECT_STREQ(table->dir, dir.path().c_str());
    EXPECT_STREQ(table->creation, "dbopen site");
    EXPECT_STREQ(table->name, "site");
    EXPECT_EQ(table->id, site.table);
    ASSERT_NE(table->scratch, nullptr);
    ASSERT_NE(relation(db, "site")->null, nullptr);

    // The records are the file's pages, not a copy: a write to the file is
    // seen through the mapping at once.
    int fd = ::open(dir.file("db.site").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Offset 25 is the start of the second record; the same place is looked at through the mapping
    // below.
    ASSERT_EQ(pwrite(fd, "ZZZ", 3, 25), 3);
    ::close(fd);
    EXPECT_EQ(std::string(table->data + 25, 3), "ZZZ");
    EXPECT_EQ(take_messages(), "");
}

TEST_F(MapTable, WritableMappingReachesTheFile) {
    write_file(dir.file("db.site"), three_sites());
    Dbptr db = open("r+");
    Table *table = map(db, "site");
    ASSERT_NE(table->data, nullptr);
    EXPECT_EQ(table->writeable, 1);
    // Written straight into the mapping at the start of the third record, with no library call in
    // between.
    std::memcpy(table->data + 50, "QQQ", 3);
    // MS_SYNC returns after the pages have been written, so the read that follows doesn't race
    // with them.
    ASSERT_EQ(msync(table->data, table->size, MS_SYNC), 0);
    EXPECT_EQ(read_file(dir.file("db.site")).substr(50, 3), "QQQ");
}

TEST_F(MapTable, MissingFileByOpenModeAndCreateFlag) {
    // Of the four combinations, only "r+" together with the create flag makes the file. The table
    // is writeable in "r+" even while there is no file.
    struct Case {
        const char *mode;
        int createflag;
        bool created;
        long writeable;
    } cases[] = {
        {"r", 0, false, 0},
        {"r", 1, false, 0},
        {"r+", 0, false, 1},
        {"r+", 1, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " createflag " + std::to_string(c.createflag));
        // The second character of the mode is '+' for "r+" and the terminating null for "r". The
        // names come out as db_r0, db_r1, db_rw0 and db_rw1, so a file made in one case can't be
        // found by another.
        std::string name = std::string("db_") + (c.mode[1] ? "rw" : "r") + std::to_string(c.createflag);
        Dbptr db = open(c.mode, "store\n", name);
        // Starts at 1 so that a status that was never set isn't taken for success.
        int status = 1;
        Table *table = map(db, "site", c.createflag, &status);
        EXPECT_EQ(status, 0) << take_messages();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->count, 0);
        EXPECT_EQ(table->data, nullptr);
        EXPECT_EQ(table->writeable, c.writeable);
        EXPECT_STREQ(table->path, dir.file(name + ".site").c_str());
        struct stat st;
        bool exists = stat(table->path, &st) == 0;
        EXPECT_EQ(exists, c.created);
        // Without a file there is no descriptor, and that isn't an error: the status is 0 and the
        // table is empty.
        EXPECT_EQ(table->fd >= 0, c.created);
        if (exists) {
            // The mask can be read only by setting it, so it is set to 0 and put back at once.
            mode_t mask = umask(0);
            umask(mask);
            // The mode asked for is 0664 less the process's mask: with a mask of 022 the file gets
            // 0644.
            EXPECT_EQ(st.st_mode & 0777, 0664u & ~mask);
            EXPECT_EQ(st.st_size, 0);
        }
        EXPECT_EQ(take_messages(), "");
    }
}

TEST_F(MapTable, FirstUseThroughResolutionFindsNothingYet) {
    Dbptr db = open("r+");
    Dbptr record0 = ptr(db, "site");
    record0.record = 0;
    // Without a file the table has no records, so record 0 is out of range. The complaint is about
    // the record number and not about the file.
    EXPECT_EQ(dbresolve(record0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), dbINVALID);
    EXPECT_EQ(take_messages(), "Bad record id 0 in db pointer\n");
    // The file made later by another process is found on the next look.
    write_file(dir.file("db.site"), site_record("AAK", 1));
    Table *table = nullptr;
    // The same pointer resolves now, which shows that the earlier look left no lasting "no such
    // file" behind.
    EXPECT_EQ(dbresolve(record0, nullptr, nullptr, &table, nullptr, nullptr, nullptr), dbRECORD_LEVEL)
        << take_messages();
    EXPECT_EQ(table->count, 1);
}

// What a database opened "r+" in a directory the process can't write sees.
struct Unwritable {
    // This struct lies in memory shared between parent and child, so it holds plain values and a
    // fixed array. A std::string would keep its text in the child's own heap, out of the parent's
    // reach. The values of -1 mark what was never filled in.
    int opened = -1;
    long site_count = -1, site_writeable = -1, chan_writeable = -1;
    int create_status = 0;
    int closed_status = 0;  // a file that can't be opened at all
    char messages[512] = {};
};

// May run in a child process, where a failed EXPECT would not reach the parent's results. It
// therefore records what it sees and leaves the judging to the caller.
void observe_unwritable(const std::string &name, Unwritable *out) {
    Dbptr db{};
    out->opened = dbopen(const_cast<char *>(name.c_str()), const_cast<char *>("r+"), &db);
    if (out->opened != 0) return;
    Database *database = Database_List[db.database];
    auto *site = static_cast<Relation *>(getarr(database->schema->rels_root, "site"));
    auto *chan = static_cast<Relation *>(getarr(database->schema->rels_root, "chan"));
    // Empties the register so that the messages collected below come from the map_table calls.
    elog_clear_register(0);
    map_table(database, site, 0);
    auto *site_table = static_cast<Table *>(gettbl(database->tables_tbl, site->id));
    out->site_count = site_table->count;
    out->site_writeable = site_table->writeable;
    // The file doesn't exist and isn't to be created, so this call should stay silent; only the
    // next one, with the create flag, has something to report.
    map_table(database, chan, 0);
    out->chan_writeable = static_cast<Table *>(gettbl(database->tables_tbl, chan->id))->writeable;
    out->create_status = map_table(database, chan, 1);
    out->closed_status = map_table(database, static_cast<Relation *>(getarr(database->schema->rels_root, "ptrs")), 0);
    std::string log = take_messages();
    // The copy is cut at 511 characters if the log is longer, and is null-terminated either way.
    std::snprintf(out->messages, sizeof out->messages, "%s", log.c_str());
    dbclose(db);
}

TEST_F(MapTable, UnwritableDirectoryOrFile) {
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0755), 0);
    write_file(dir.file("ro/db.site"), three_sites());
    write_file(dir.file("ro/store"), storagetest::kSchema);
    write_file(dir.file("ro/db"), "store\n");
    write_file(dir.file("ro/db.ptrs"), "");
    // The permissions are taken away after the files are written, and the directory's last: once
    // it is 0555 an ordinary user can't add files to it.
    ASSERT_EQ(chmod(dir.file("ro/db.site").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.file("ro/db.ptrs").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0555), 0);
    const std::string name = dir.file("ro/db");

    // Permissions do not bind the superuser: look as an ordinary user then.
    void *shared = mmap(nullptr, sizeof(Unwritable), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    // Constructs the struct in the shared pages so that its starting values are there before the
    // child runs.
    auto *seen = new (shared) Unwritable;
    if (geteuid() == 0) {
        // The other user must be able to pass through the temporary directory to reach "ro" below
        // it.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        int rc = in_child([&] {
            // The group goes first: after setuid the process no longer has the right to change it.
            // The result 2 marks a failed switch and fails the check on rc.
            if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
            observe_unwritable(name, seen);
            return 0;
        });
        ASSERT_EQ(rc, 0);
    } else {
        observe_unwritable(name, seen);
    }
    // An existing file that can't be written is read; a missing one can't
    // be made in a directory that can't be written.
    EXPECT_EQ(seen->opened, 0) << seen->messages;
    EXPECT_EQ(seen->site_count, 3);
    EXPECT_EQ(seen->site_writeable, 0);
    // In "r+" a table without a file counts as writeable, but not when the directory refuses new
    // files.
    EXPECT_EQ(seen->chan_writeable, 0);
    EXPECT_EQ(seen->create_status, dbINVALID);
    EXPECT_EQ(seen->closed_status, dbINVALID);
    // Four calls give two reports: reading a write-protected file and finding no file are not
    // errors. The comparison is of the whole text, so an additional message would fail it as well.
    EXPECT_EQ(std::string(seen->messages), "Couldn't create table " + dir.file("ro/db.chan") +
                                               "\n\tPermission denied\n"
                                               "Can't open table '" +
                                               dir.file("ro/db.ptrs") + "'\n\tPermission denied\n");
    munmap(shared, sizeof(Unwritable));
    // Write permission comes back so that the directory's contents can be removed afterwards.
    chmod(dir.file("ro").c_str(), 0755);
}

TEST_F(MapTable, ReadOnlyDatabaseWithAFileItCannotOpen) {
    write_file(dir.file("db.site"), "");
    // With mode 0 the file exists and can be examined, but can't be opened even for reading.
    ASSERT_EQ(chmod(dir.file("db.site").c_str(), 0), 0);
    void *shared = mmap(nullptr, 512, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto *log = static_cast<char *>(shared);
    Dbptr db = open("r");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    int rc = in_child([&] {
        // Gives up root rights first, since the superuser could open the file in spite of its
        // mode. An ordinary user skips both calls.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
        int status = map_table(database(db), relation(db, "site"), 0);
        std::snprintf(log, 512, "%s", take_messages().c_str());
        // The child's exit code carries the result: 0 if the mapping was refused as expected, 1 if
        // not, 2 if the user couldn't be changed.
        return status == dbINVALID ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    // In "r" the path stands without quotes; the report for "r+" in the test above puts it between
    // them.
    EXPECT_EQ(std::string(log), "Can't open table " + dir.file("db.site") + "\n\tPermission denied\n");
    munmap(shared, 512);
}

TEST_F(MapTable, PathThatCannotBeExamined) {
    // A database named inside a plain file: its tables can't even be
    // looked for.
    write_file(dir.file("plain"), "");
    write_file(dir.file("store"), storagetest::kSchema);
    // No descriptor file can exist below a plain file, so the schema has to come from the
    // environment.
    lgtest::ScopedEnv schema("SCHEMA_DEFAULT", std::string("store"));
    lgtest::ScopedEnv schemas("SCHEMA_DIR", dir.path());
    std::string name = dir.file("plain/db");
    Dbptr db{};
    ASSERT_EQ(dbopen(name.data(), const_cast<char *>("r+"), &db), 0) << take_messages();
    auto *rel = static_cast<Relation *>(getarr(Database_List[db.database]->schema->rels_root, "site"));
    // The error is "Not a directory", which is different from a file that isn't there. The create
    // flag of 1 must not lead to an attempt to make one.
    EXPECT_EQ(map_table(Database_List[db.database], rel, 1), dbINVALID);
    EXPECT_EQ(take_messages(), "Can't stat table " + dir.file("plain/db.site") + "\n\tNot a directory\n");
    dbclose(db);
}

TEST_F(MapTable, EmptyFileIsOpenWithoutMapping) {
    write_file(dir.file("db.site"), "");
    Dbptr db = open("r");
    Table *table = map(db, "site");
    EXPECT_GE(table->fd, 0);
    // mmap refuses a length of 0, so an empty file has a descriptor but no data pointer. Code that
    // uses data has to look at the count first.
    EXPECT_EQ(table->data, nullptr);
    EXPECT_EQ(table->size, 0u);
    EXPECT_EQ(table->count, 0);
}

TEST_F(MapTable, PathThatIsNotAPlainFile) {
    ASSERT_EQ(mkdir(dir.file("db.site").c_str(), 0755), 0);
    Dbptr db = open("r");
    int status = 0;
    // The Table can be looked at although the mapping failed: it is left closed and empty, with fd
    // at -1.
    Table *table = map(db, "site", 0, &status);
    EXPECT_EQ(status, dbINVALID);
    EXPECT_EQ(table->fd, -1);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(take_messages(), dir.file("db.site") + " is not a plain file.\n");
}

TEST_F(MapTable, BrokenLengthOfAQuietFileIsRefusedAndReadsEmpty) {
    std::string path = dir.file("db.site");
    // 75 bytes and 2 more make 77, and 77 leaves a remainder of 2 when divided by the record
    // length of 25.
    write_file(path, three_sites() + "xx");
    // Two minutes without a change make the file a quiet one. A freshly written file could be an
    // append under way and would be waited for.
    age_file(path, 120);
    Dbptr db = open("r+");
    int status = 0;
    Table *table = nullptr;
    // A report that repeats one of the last few shown is left out, and other
    // tests of this binary give the same advice: push it out of the recent ones.
    stderr_of([] {
        for (int i = 0; i < 32; i++) elog_complain(0, "unrelated report %d", i);
    });
    std::string err = stderr_of([&] { table = map(db, "site", 0, &status); });
    EXPECT_EQ(status, dbINVALID);
    EXPECT_NE(err.find("Table '" + path + "' has invalid length 77.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("If more than one process is writing to this database,\n"
                       "  **please** turn on locking in the descriptor file."),
              std::string::npos)
        << err;
    // A refused file leaves nothing behind: closed, unmapped, no records, and not writeable even
    // though the database is open in "r+".
    EXPECT_EQ(table->fd, -1);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->size, 0u);
    EXPECT_EQ(table->data, nullptr);
    EXPECT_EQ(table->writeable, 0);

    // Once the file is whole again the next look opens and maps it.
    ASSERT_EQ(truncate(path.c_str(), 75), 0);
    table = map(db, "site", 0, &status);
    EXPECT_EQ(status, 0) << take_messages();
    EXPECT_EQ(table->count, 3);
    EXPECT_EQ(table->writeable, 1);
}

TEST_F(MapTable, BrokenLengthWithLockingGivesNoAdvice) {
    std::string path = dir.file("db.site");
    write_file(path, three_sites() + "x");
    age_file(path, 120);
    // The longer form of the descriptor, needed here to set dblocks next to the schema. With
    // locking on, the advice to turn it on would be pointless.
    Dbptr db = open("r", "#\nschema store\ndblocks local\n");
    std::string err = stderr_of([&] { map(db, "site"); });
    EXPECT_NE(err.find("has invalid length 76.\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("turn on locking"), std::string::npos) << err;
}

TEST_F(MapTable, WaitsForAnAppendThatIsUnderWay) {
    std::string path = dir.file("db.site");
    std::string third = site_record("CCC", 300);
    // Another writer has put down half of a record and finishes it soon.
    write_file(path, site_record("AAK", 100) + site_record("BBB", 200) + third.substr(0, 10));
    Dbptr db = open("r");
    pid_t writer = start_child([&] {
        // The pause lets the parent look at the file while it is 60 bytes long, two records and 10
        // bytes of the third. The other 15 bytes follow in one write.
        snooze(0.2);
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        bool ok = fd >= 0 && write(fd, third.data() + 10, third.size() - 10) == static_cast<ssize_t>(third.size() - 10);
        return ok ? 0 : 1;
    });
    int status = 1;
    std::string err;
    Table *table = nullptr;
    err = stderr_of([&] { table = map(db, "site", 0, &status); });
    EXPECT_EQ(wait_child(writer), 0);
    EXPECT_EQ(status, 0) << err << take_messages();
    // Waiting for the writer is no error, so nothing may be printed about the length that didn't
    // fit for a while.
    EXPECT_EQ(err, "");
    EXPECT_EQ(table->count, 3);
    EXPECT_EQ(std::string(table->data + 50, 25), third);
}

TEST_F(MapTable, FollowsGrowthAndShrinkingByAnotherProcess) {
    std::string path = dir.file("db.site");
    write_file(path, site_record("AAK", 100));
    Dbptr db = open("r");
    Table *table = map(db, "site");
    ASSERT_EQ(table->count, 1);

    int appended = in_child([&] {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        std::string more = site_record("BBB", 200) + site_record("CCC", 300);
        return fd >= 0 && write(fd, more.data(), more.size()) == static_cast<ssize_t>(more.size()) ? 0 : 1;
    });
    ASSERT_EQ(appended, 0);
    int status = 1;
    // Mapping again is what picks up the new length: 25 bytes become 75, and the count goes from 1
    // to 3.
    table = map(db, "site", 0, &status);
    EXPECT_EQ(status, 0) << take_messages();
    EXPECT_EQ(table->count, 3);
    EXPECT_EQ(std::string(table->data + 50, 25), site_record("CCC", 300));

    ASSERT_EQ(in_child([&] { return truncate(path.c_str(), 25) == 0 ? 0 : 1; }), 0);
    // Has to happen before the data is touched again, because reading pages beyond the end of a
    // shortened file raises SIGBUS.
    table = map(db, "site", 0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(table->count, 1);
    EXPECT_EQ(table->size, 25u);

    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    table = map(db, "site", 0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(table->count, 0);
    // Shrunk to nothing, the table looks as if it had been opened on an empty file: no mapping,
    // but still a descriptor.
    EXPECT_EQ(table->data, nullptr);
    EXPECT_GE(table->fd, 0);
}

TEST_F(MapTable, TransientTableLivesInMemoryAndGrowsByDoubling) {
    Dbptr db = open("r");
    Relation *pad = relation(db, "pad");
    // 6 characters, a blank, 8 digits and a newline make 16, the same layout the snprintf below
    // writes.
    ASSERT_EQ(pad->size, 16);
    Table *table = map(db, "pad");
    ASSERT_NE(table->data, nullptr);
    // The first room is for 50 records, 800 bytes.
    EXPECT_EQ(table->maxsize, 16u * 50);
    EXPECT_EQ(table->writeable, 1);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->fd, -1);
    EXPECT_STREQ(table->path, dir.file("db.pad").c_str());

    std::vector<size_t> rooms;
    for (int i = 0; i < 201; i++) {
        char record[17];
        std::snprintf(record, sizeof record, "%-6d %8d\n", i, i * 7);
        // An append returns the number of the new record, counted from 0.
        EXPECT_EQ(transient_append(table, record), i);
        // Noted after each append, so rooms[i] is the room once i + 1 records are in.
        rooms.push_back(table->maxsize);
    }
    EXPECT_EQ(table->count, 201);
    EXPECT_EQ(table->size, 201u * 16);
    // The 50th record fills the 800 bytes exactly and needs no more. The 51st brings the need to
    // 816 and the room to 1600, the 101st needs 1616 and gets 3200, the 201st needs 3216 and gets
    // 6400.
    EXPECT_EQ(rooms[49], 800u);
    EXPECT_EQ(rooms[50], 1600u);
    EXPECT_EQ(rooms[100], 3200u);
    EXPECT_EQ(rooms[200], 6400u);
    // Records 0, 50, 100, 150 and 200 come from before and after each growth, so a record lost
    // when the room is enlarged would show.
    for (int i = 0; i < 201; i += 50) {
        char record[17];
        std::snprintf(record, sizeof record, "%-6d %8d\n", i, i * 7);
        // Sixteen bytes are compared, without the null that snprintf added; the table holds
        // records back to back.
        EXPECT_EQ(std::string(table->data + 16 * i, 16), record);
    }
    // Mapping again keeps the records and counts them.
    table = map(db, "pad");
    EXPECT_EQ(table->count, 201);
    EXPECT_FALSE(is_present(table->path));
}

TEST_F(MapTable, ViewRowsStartWithRoomForTheHint) {
    Dbptr db = open("r");
    Relation *both = relation(db, "both");
    ASSERT_TRUE(both->view);
    // A view's flag also serves as the number of rows to expect: any value but 0 marks a view, and
    // 120 makes the first room 120 rows instead of the usual 50.
    both->view = 120;
    Table *table = map(db, "both");
    EXPECT_EQ(table->maxsize, static_cast<size_t>(both->size) * 120);
    EXPECT_EQ(table->count, 0);
}

TEST_F(MapTable, ReadsTheLayoutOfFilesWrittenByAnotherProgram) {
    struct Case {
        const char *file;
        const char *table;
        long records;
    } cases[] = {
        {"default.site", "site", 5},
        {"default.sitechan", "sitechan", 30},
        {"default.affiliation", "affiliation", 5},
        {"default.remark", "remark", 3},
    };
    const std::string fixtures = lgtest::source_path("tests/data/css/");
    // The files are copied first, so the database is opened in the temporary directory, next to a
    // descriptor of its own.
    for (const Case &c : cases) write_file(dir.file(c.file), read_file(fixtures + c.file));
    lgtest::write_file(dir.file("default"), "css3.0\n");
    std::string name = dir.file("default");
    Dbptr db{};
    ASSERT_EQ(dbopen(name.data(), const_cast<char *>("r"), &db), 0) << take_messages();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto *rel = static_cast<Relation *>(getarr(Database_List[db.database]->schema->rels_root, c.table));
        ASSERT_NE(rel, nullptr);
        int status = map_table(Database_List[db.database], rel, 0);
        EXPECT_EQ(status, 0) << take_messages();
        // map_table returns a status alone; the Table it filled is found in the database's list
        // under the relation's id.
        auto *table = static_cast<Table *>(gettbl(Database_List[db.database]->tables_tbl, rel->id));
        EXPECT_EQ(table->count, c.records);
        // The size has to be that of the whole file, so the record length from the schema divides
        // it without a rest.
        EXPECT_EQ(table->size, read_file(dir.file(c.file)).size());
    }
    dbclose(db);
}

}  // namespace
