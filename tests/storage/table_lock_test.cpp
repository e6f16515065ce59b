// The table lock in its three modes: nothing for none, a lockf lock on the
// table file for local and on a lock file for nfs, each shown to keep
// another process out; and the names and making of lock files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "storage_fixture.h"

namespace {

using lgtest::take_messages;
using lgtest::write_file;
using storagetest::in_child;
using storagetest::site_record;
using storagetest::start_child;
using storagetest::wait_child;

class TableLock : public storagetest::StorageTest {
  protected:
    // Opens path in a child process and tries to lock all of it without
    // waiting: 0 when the lock was had, 1 when another process holds it.
    static int child_can_lock(const std::string &path) {
        return in_child([&] {
            int fd = ::open(path.c_str(), O_RDWR);
            if (fd < 0) return 2;
            if (lockf(fd, F_TLOCK, 0) == 0) return 0;
            return errno == EAGAIN || errno == EACCES ? 1 : 3;
        });
    }
    static constexpr int kFree = 0, kHeld = 1;
};

TEST_F(TableLock, LockFileNames) {
    struct Case {
        const char *path, *lockfile;
    } cases[] = {
        {"db/demo.site", "db/.%demo.site"},
        {"/data/demo.arrival", "/data/.%demo.arrival"},
        {"demo.site", "./.%demo.site"},
        {"/a/b.c/demo", "/a/b.c/.%demo"},
    };
    for (const Case &c : cases) {
        char *name = dblockname(c.path);
        EXPECT_STREQ(name, c.lockfile) << c.path;
        free(name);
    }
}

TEST_F(TableLock, MakingLockFiles) {
    std::string name = dir.file(".%db.site");
    int fd = mklockfile(name.c_str());
    ASSERT_GE(fd, 0) << take_messages();
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    close(fd);
    // An existing one is opened as it is.
    fd = mklockfile(name.c_str());
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(take_messages(), "");

    write_file(dir.file("plain"), "");
    std::string under_file = dir.file("plain/.%x");
    EXPECT_LT(mklockfile(under_file.c_str()), 0);
    EXPECT_EQ(take_messages(), "Can't use the lock file '" + under_file + "': Not a directory\n" +
                                   "Can't open lock file '" + under_file + "' for writing: Not a directory\n");
    std::string nowhere = dir.file("none/.%x");
    EXPECT_LT(mklockfile(nowhere.c_str()), 0);
    EXPECT_EQ(take_messages(), "Can't open lock file '" + nowhere + "' for writing: No such file or directory\n");
}

TEST_F(TableLock, NoneLocksNothing) {
    write_file(dir.file("db.site"), site_record("AAK", 1));
    Dbptr db = open("r+");
    ASSERT_EQ(database(db)->locks, 0);
    Table *table = map(db, "site");
    EXPECT_EQ(_dblock(database(db), table), 0);
    EXPECT_EQ(child_can_lock(table->path), kFree);
    EXPECT_EQ(_dbunlock(database(db), table), 0);
    EXPECT_EQ(table->lockfd, -1);
    EXPECT_EQ(table->lockfile, nullptr);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(TableLock, LocalLockKeepsOtherProcessesOutOfTheTableFile) {
    write_file(dir.file("db.site"), site_record("AAK", 1));
    Dbptr db = open("r+", "#\nschema store\ndblocks local\n");
    ASSERT_EQ(database(db)->locks, -1);
    Table *table = map(db, "site");
    ASSERT_GE(table->fd, 0);

    ASSERT_EQ(_dblock(database(db), table), 0) << take_messages();
    EXPECT_EQ(child_can_lock(table->path), kHeld);
    // The lock covers what is appended after it was taken.
    EXPECT_EQ(in_child([&] {
                  int fd = ::open(table->path, O_RDWR);
                  return fd >= 0 && lockf(fd, F_TEST, 0) != 0 && lseek(fd, 4096, SEEK_SET) == 4096 &&
                                 lockf(fd, F_TLOCK, 10) != 0
                             ? 0
                             : 1;
              }),
              0);
    ASSERT_EQ(_dbunlock(database(db), table), 0) << take_messages();
    EXPECT_EQ(child_can_lock(table->path), kFree);
    EXPECT_EQ(table->lockfile, nullptr);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(TableLock, LocalLockWaitsForTheHolder) {
    write_file(dir.file("db.site"), site_record("AAK", 1));
    std::string marker = dir.file("released");
    Dbptr db = open("r+", "#\nschema store\ndblocks local\n");
    Table *table = map(db, "site");
    ASSERT_EQ(_dblock(database(db), table), 0);
    // The child waits in _dblock on its own descriptor until the parent,
    // having left a marker, lets go.
    pid_t child = start_child([&] {
        int fd = ::open(table->path, O_RDWR);
        if (fd < 0) return 2;
        table->fd = fd;
        if (_dblock(database(db), table) != 0) return 3;
        bool after = access(marker.c_str(), F_OK) == 0;
        _dbunlock(database(db), table);
        return after ? 0 : 1;
    });
    snooze(0.2);
    write_file(marker, "");
    ASSERT_EQ(_dbunlock(database(db), table), 0);
    EXPECT_EQ(wait_child(child), 0);
}

TEST_F(TableLock, LocalLockRefusals) {
    Dbptr db = open("r+", "#\nschema store\ndblocks local\n");
    // A table whose file is not open yet can't be locked.
    Table *table = map(db, "site");
    ASSERT_EQ(table->fd, -1);
    EXPECT_EQ(_dblock(database(db), table), dbINVALID);
    EXPECT_EQ(take_messages(), "Can't lock table '" + dir.file("db.site") + "'\n\tBad file descriptor\n");
    EXPECT_EQ(_dbunlock(database(db), table), dbINVALID);
    EXPECT_EQ(take_messages(), "Can't unlock table '" + dir.file("db.site") + "' fd=-1\n\tBad file descriptor\n");
    // Records present in the file but not mapped: refused without a word.
    table->size = 25;
    EXPECT_EQ(_dblock(database(db), table), dbINVALID);
    EXPECT_EQ(take_messages(), "");
    table->size = 0;
}

TEST_F(TableLock, NfsLockUsesALockFileAndRereadsTheTable) {
    lgtest::ScopedEnv server("DBIDSERVER", std::nullopt);
    write_file(dir.file("db.site"), site_record("AAK", 1));
    Dbptr db = open("r+", "#\nschema store\ndblocks nfs\ndbidserver localhost:2000\n");
    ASSERT_EQ(database(db)->locks, -2);
    Table *table = map(db, "site");
    ASSERT_EQ(table->count, 1);

    // Another host appended a record; the lock brings it in.
    std::string more = site_record("BBB", 2);
    int fd = ::open(table->path, O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    close(fd);

    ASSERT_EQ(_dblock(database(db), table), 0) << take_messages();
    std::string lockfile = dir.file(".%db.site");
    EXPECT_STREQ(table->lockfile, lockfile.c_str());
    EXPECT_GE(table->lockfd, 0);
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(std::string(table->data + 25, 25), more);
    EXPECT_EQ(child_can_lock(lockfile), kHeld);
    // The table file itself is not locked in this mode.
    EXPECT_EQ(child_can_lock(table->path), kFree);
    ASSERT_EQ(_dbunlock(database(db), table), 0) << take_messages();
    EXPECT_EQ(child_can_lock(lockfile), kFree);
    EXPECT_EQ(take_messages(), "");
}

TEST_F(TableLock, NfsLockWithoutALockFileGoesOnUnlocked) {
    lgtest::ScopedEnv server("DBIDSERVER", std::nullopt);
    Dbptr db = open("r+", "#\nschema store\ndblocks nfs\ndbidserver localhost:2000\n");
    Table *table = map(db, "site");
    // A lock file in a directory that is not there can't be made.
    std::string lockfile = dir.file("gone/.%db.site");
    table->lockfile = strdup(lockfile.c_str());
    EXPECT_EQ(_dblock(database(db), table), 0);
    EXPECT_EQ(_dbunlock(database(db), table), 0);
    EXPECT_EQ(take_messages(), "Can't open lock file '" + lockfile + "' for writing: No such file or directory\n" +
                                   "no lock file '" + lockfile + "' to lock\n" + "Can't open lock file '" +
                                   lockfile + "' for writing: No such file or directory\n" + "no lock file '" +
                                   lockfile + "' to unlock\n");
}

}  // namespace
