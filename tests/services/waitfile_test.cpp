// The message file beside a database: made zeroed on first use, made anew
// when its size is wrong without disturbing a process that still maps the
// old one, left alone when it is no regular file or not writable, and
// shared between processes.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "services_fixture.h"

namespace servicestest {
namespace {

using lgtest::take_messages;

constexpr size_t kArea = 8192;

class WaitFileTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        db = open_db();
        name = path() + ".MSGFILE";
    }
    void TearDown() override {
        if (area) munmap(area, kArea);
        std::free(fp);
        ServicesTest::TearDown();
    }
    // What the library reports at once, as it appears on standard error.
    static std::string report(const std::string &text) {
        return std::string(program_invocation_short_name) + ": " + text;
    }
    static off_t size_of(const std::string &file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0 ? st.st_size : -1;
    }
    static ino_t inode_of(const std::string &file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The files of the directory whose names start with the message file's.
    std::vector<std::string> files_named_like_it() const {
        std::vector<std::string> found;
        for (const auto &e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().string().rfind(name, 0) == 0) found.push_back(e.path().string());
        return found;
    }
    static bool all_zero(const int *a) {
        for (size_t i = 0; i < kArea / sizeof(int); i++)
            if (a[i] != 0) return false;
        return true;
    }

    Dbptr db{};
    std::string name;
    int *area = nullptr;
    char *fp = nullptr;
};

TEST_F(WaitFileTest, NamedAfterTheDescriptor) {
    char *n = waitfile(db);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n), name);
    std::free(n);
    EXPECT_EQ(waitfile(dbinvalid()), nullptr);
    EXPECT_NE(take_messages(), "");

    // A name past 1023 characters is refused, not cut to another file's.
    std::string deep = dir.path();
    while (deep.size() < 1020) {
        deep += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string long_path = deep + "/db";
    lgtest::write_file(long_path, "#\nschema css3.0\n");
    Dbptr far{};
    ASSERT_EQ(dbopen(const_cast<char *>(long_path.c_str()), const_cast<char *>("r"), &far), 0) << take_messages();
    EXPECT_EQ(waitfile(far), nullptr);
    EXPECT_NE(take_messages().find("longer than 1023 characters"), std::string::npos);
    char *nofile = nullptr;
    EXPECT_EQ(map_waitfile(far, &nofile, 1), nullptr);
    EXPECT_EQ(nofile, nullptr);
    dbclose(far);
}

TEST_F(WaitFileTest, FirstUseMakesAZeroedFileAndSaysSo) {
    const std::string err = lgtest::stderr_of([&] { area = map_waitfile(db, &fp, 0); });
    ASSERT_NE(area, nullptr) << take_messages();
    EXPECT_EQ(std::string(fp), name);
    EXPECT_EQ(err, report("created new message file '" + name + "'\n"));
    EXPECT_EQ(size_of(name), static_cast<off_t>(kArea));
    EXPECT_TRUE(all_zero(area));
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0664 & ~mask);
    // No temporary file is left beside it.
    EXPECT_EQ(files_named_like_it(), std::vector<std::string>{name});

    // Mapped again, the file is the same and nothing is said.
    area[3] = 77;
    char *fp2 = nullptr;
    int *again = nullptr;
    const std::string quiet = lgtest::stderr_of([&] { again = map_waitfile(db, &fp2, 0); });
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[3], 77);
    EXPECT_EQ(quiet, "");
    munmap(again, kArea);
    std::free(fp2);
}

TEST_F(WaitFileTest, QuietFirstUseSaysNothing) {
    const std::string err = lgtest::stderr_of([&] { area = map_waitfile(db, &fp, 1); });
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(err, "");
    EXPECT_EQ(size_of(name), static_cast<off_t>(kArea));
}

TEST_F(WaitFileTest, WrongSizeIsMadeAnewWhileTheOldMappingStaysReadable) {
    lgtest::write_file(name, std::string(100, 'x'));
    const ino_t old_inode = inode_of(name);
    // Another user of the old file, mapping it as it stands.
    int fd = open(name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char *old = static_cast<char *>(mmap(nullptr, 100, PROT_READ, MAP_SHARED, fd, 0));
    close(fd);
    ASSERT_NE(old, MAP_FAILED);

    const std::string err = lgtest::stderr_of([&] { area = map_waitfile(db, &fp, 0); });
    ASSERT_NE(area, nullptr) << take_messages();
    EXPECT_EQ(err, report(name + " has wrong size 100, recreating message file\n") +
                       report("created new message file '" + name + "'\n"));
    EXPECT_EQ(size_of(name), static_cast<off_t>(kArea));
    EXPECT_NE(inode_of(name), old_inode);
    EXPECT_EQ(files_named_like_it(), std::vector<std::string>{name});
    EXPECT_TRUE(all_zero(area));
    // The old pages are still there: cut in place they would read zeros,
    // or fault past the cut.
    EXPECT_EQ(std::string(old, 100), std::string(100, 'x'));
    munmap(old, 100);
}

TEST_F(WaitFileTest, RefusesWhatItMustNotReplace) {
    ASSERT_EQ(mkdir(name.c_str(), 0775), 0);
    EXPECT_EQ(map_waitfile(db, &fp, 0), nullptr);
    EXPECT_EQ(std::string(fp), name);
    EXPECT_EQ(take_messages(), name + " is not a regular file\n");
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(WaitFileTest, RefusesAFileItMayNotWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    lgtest::write_file(name, std::string(100, 'x'));
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    EXPECT_EQ(map_waitfile(db, &fp, 0), nullptr);
    EXPECT_EQ(take_messages(), "permissions do not allow writing to " + name + ": " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(size_of(name), 100);
}

TEST_F(WaitFileTest, SharedWithAnotherProcess) {
    area = map_waitfile(db, &fp, 1);
    ASSERT_NE(area, nullptr);
    area[0] = 11;
    const int status = lgtest::in_child([&] {
        char *cfp = nullptr;
        int *mine = map_waitfile(db, &cfp, 1);
        if (!mine) return 1;
        if (mine[0] != 11) return 2;
        mine[2047] = 4242;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(area[2047], 4242);
}

TEST_F(WaitFileTest, RemapFindsTheFileAnotherProcessMadeAnew) {
    area = map_waitfile(db, &fp, 1);
    ASSERT_NE(area, nullptr);
    area[0] = 7;
    // The other process finds a damaged file (moved into place whole, so
    // this process's mapping is untouched) and makes it anew.
    const int status = lgtest::in_child([&] {
        const std::string damaged = name + ".damaged";
        lgtest::write_file(damaged, "short");
        if (rename(damaged.c_str(), name.c_str()) != 0) return 1;
        char *cfp = nullptr;
        int *mine = map_waitfile(db, &cfp, 1);
        if (!mine) return 2;
        mine[0] = 42;
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(area[0], 7);
    std::free(fp);
    fp = nullptr;
    area = remap_waitfile(db, area, &fp);
    ASSERT_NE(area, nullptr) << take_messages();
    EXPECT_EQ(area[0], 42);
    EXPECT_EQ(std::string(fp), name);
}

TEST_F(WaitFileTest, RemapGoesOnWhenTheOldAreaCannotBeUnmapped) {
    area = map_waitfile(db, &fp, 1);
    ASSERT_NE(area, nullptr);
    int *misaligned = reinterpret_cast<int *>(reinterpret_cast<char *>(area) + 1);
    char *fp2 = nullptr;
    int *again = nullptr;
    const std::string err = lgtest::stderr_of([&] { again = remap_waitfile(db, misaligned, &fp2); });
    EXPECT_EQ(err, report(std::string("couldn't unmap original waitfile: ") + std::strerror(EINVAL) + "\n"));
    ASSERT_NE(again, nullptr);
    munmap(again, kArea);
    std::free(fp2);
}

}  // namespace
}  // namespace servicestest
