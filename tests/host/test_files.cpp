// What paths name (files, directories, links, nothing), whole-file reading,
// the interrupted-call wrappers and directory listings, on real files in a
// fresh temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lg/host.h"
#include "temp_dir.h"

namespace {

// Copies the strings, so the result stays valid after the table and its entries are freed.
std::vector<std::string> names(Tbl *t) {
    std::vector<std::string> v;
    for (long i = 0; i < maxtbl(t); i++) v.push_back(static_cast<char *>(gettbl(t, i)));
    return v;
}

}  // namespace

TEST(Files, IsQuestionsOnEachKindOfEntry) {
    lgtest::TempDir tmp;
    std::string file = tmp.file("f"), dir = tmp.file("d"), missing = tmp.file("none");
    lgtest::write_file(file, "x");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string to_file = tmp.file("lf"), to_dir = tmp.file("ld"), dangling = tmp.file("lx");
    ASSERT_EQ(symlink(file.c_str(), to_file.c_str()), 0);
    ASSERT_EQ(symlink(dir.c_str(), to_dir.c_str()), 0);
    // symlink does not check its target, so this succeeds and leaves a link that leads nowhere.
    ASSERT_EQ(symlink(missing.c_str(), dangling.c_str()), 0);
    std::string fifo = tmp.file("p");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    struct Case {
        std::string path;
        int dir, file, present;
    } cases[] = {
        {file, 0, 1, 1},    {dir, 1, 0, 1},      {missing, 0, 0, 0}, {to_file, 0, 1, 1},
        {to_dir, 1, 0, 1},  {dangling, 0, 0, 0}, {fifo, 0, 0, 1},    {"", 0, 0, 0},
    };
    // Links are judged by what they lead to, so the dangling one counts as absent. The fifo is
    // present but neither file nor directory. Comparing with != 0 accepts any nonzero answer as
    // yes.
    for (const Case &c : cases) {
        EXPECT_EQ(is_dir(c.path.c_str()) != 0, c.dir != 0) << c.path;
        EXPECT_EQ(is_file(c.path.c_str()) != 0, c.file != 0) << c.path;
        EXPECT_EQ(is_present(c.path.c_str()) != 0, c.present != 0) << c.path;
    }
}

TEST(Files, IsNfsOfLocalAndMissingPaths) {
    EXPECT_EQ(is_nfs("/tmp"), 0);
    lgtest::TempDir tmp;
    EXPECT_EQ(is_nfs(tmp.path().c_str()), 0);
    // Emptied first, so the text checked below can only come from the failing call. A path that
    // cannot be examined gives -1, distinct from the 0 of a local one.
    elog_clear_register(0);
    EXPECT_EQ(is_nfs(tmp.file("missing/x").c_str()), -1);
    char *log = elog_string(0);
    EXPECT_NE(std::string(log).find("missing/x"), std::string::npos) << log;
    free(log);
    elog_clear_register(0);
}

TEST(Files, MapfileGivesTheWholeFileAsText) {
    lgtest::TempDir tmp;
    struct Case {
        const char *name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"small", "Attribute sta\n\tString (6)\n\t;\n"},
        {"page", std::string(4096, 'p')},  // no room after the data in its last page
        {"large", std::string(300000, 'L') + "end"},
        {"binary", std::string("a\0b", 3)},
    };
    for (const Case &c : cases) {
        std::string path = tmp.file(c.name);
        lgtest::write_file(path, c.content);
        // Both outputs start with values that no right answer has, so a call that leaves them
        // alone is noticed, even for the empty file where size must become 0.
        char *text = reinterpret_cast<char *>(1);
        size_t size = 99;
        ASSERT_EQ(mapfile(path.c_str(), &text, &size), 0) << c.name;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(size, c.content.size()) << c.name;
        // Built from pointer and size, so the zero byte inside the "binary" content is compared
        // and does not end the text.
        EXPECT_EQ(std::string(text, size), c.content) << c.name;
        // A zero byte follows the data for every size, so the result can be used as a C string; it
        // is not counted in size.
        EXPECT_EQ(text[size], '\0') << c.name;
        unmapfile(text, size);
    }
}

TEST(Files, MapfileOfAMissingFileOrADirectoryFails) {
    lgtest::TempDir tmp;
    elog_clear_register(0);
    char *text = reinterpret_cast<char *>(1);
    size_t size = 5;
    std::string missing = tmp.file("nothing");
    // A failed call resets both outputs, so the caller is not left with a stale pointer or length.
    EXPECT_EQ(mapfile(missing.c_str(), &text, &size), -1);
    EXPECT_EQ(errno, ENOENT);  // kept for callers that report it themselves
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(mapfile(tmp.path().c_str(), &text, &size), -1);
    EXPECT_EQ(errno, EISDIR);
    char *log = elog_string(0);
    EXPECT_NE(std::string(log).find("nothing"), std::string::npos) << log;
    EXPECT_NE(std::string(log).find(strerror(ENOENT)), std::string::npos) << log;
    free(log);
    elog_clear_register(0);
}

TEST(Files, RewriteRelseekReopenRestat) {
    lgtest::TempDir tmp;
    std::string path = tmp.file("t");
    int fd = reopen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string data(200000, 'r');
    data += "tail";
    EXPECT_EQ(rewrite(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // The position after the write is 200000 + 4, which shows that everything was written, not
    // only the return value claimed.
    EXPECT_EQ(relseek(fd, 0, SEEK_CUR), static_cast<off_t>(data.size()));
    // Writing two bytes at offset 10 replaces bytes 10 and 11 and leaves the length as it was; the
    // expected data gets the same change further down.
    EXPECT_EQ(relseek(fd, 10, SEEK_SET), 10);
    EXPECT_EQ(rewrite(fd, "XY", 2), 2);
    EXPECT_EQ(rewrite(fd, "", 0), 0);
    EXPECT_EQ(reclose(fd), 0);
    struct stat st;
    ASSERT_EQ(restat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(data.size()));
    data.replace(10, 2, "XY");
    EXPECT_EQ(lgtest::read_file(path), data);

    EXPECT_LT(restat(tmp.file("none").c_str(), &st), 0);
    EXPECT_LT(reopen(tmp.file("none").c_str(), O_RDONLY, 0), 0);
    // -1 is never an open descriptor, so the failure is certain, and errno must come through the
    // wrapper.
    EXPECT_EQ(rewrite(-1, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(relseek(-1, 0, SEEK_SET), -1);
}

// A pipe takes at most its capacity per write when a reader drains it
// slowly, so one rewrite of more than that needs several writes, some of
// them cut short by a signal.
TEST(Files, RewriteCompletesAcrossPartialWritesAndSignals) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    struct sigaction sa {}, old{};
    // The handler does nothing but has to be there: by default SIGUSR1 would end the process.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: write returns early or with EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    // The signals must reach the thread that is inside rewrite, so its id is taken here and handed
    // to pthread_kill.
    pthread_t writer = pthread_self();
    const size_t n = 1 << 20;
    std::string got;
    std::thread reader([&] {
        char buf[8192];
        int kicks = 0;
        for (;;) {
            // The data takes at least 1048576 / 8192 = 128 reads, so the 50 signals are all sent
            // while much of it is still to come.
            if (kicks++ < 50) pthread_kill(writer, SIGUSR1);
            ssize_t r = read(p[0], buf, sizeof buf);
            // 0 means the write end is closed and the pipe is empty, which is the normal way out
            // of this loop.
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
            usleep(100);
        }
    });
    std::string data(n, '\0');
    // The pattern repeats every 26 bytes, which does not divide the buffer size (8192 leaves 2),
    // so a lost or doubled block shifts the letters and shows in the comparison.
    for (size_t i = 0; i < n; i++) data[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(rewrite(p[1], data.data(), n), static_cast<ssize_t>(n));
    // Must come before the join: while the write end is open, the reader would wait in read for
    // ever.
    close(p[1]);
    reader.join();
    close(p[0]);
    // Put back only after the join, when no further signal can be sent; an earlier change could
    // let one end the process.
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(got.size(), n);
    EXPECT_TRUE(got == data);
}

TEST(Files, DirfilesListsSortedWithOrWithoutDotFiles) {
    lgtest::TempDir tmp;
    for (const char *n : {"b", "a", ".hidden", "C", "a.ext"}) lgtest::write_file(tmp.file(n), "");
    ASSERT_EQ(mkdir(tmp.file("sub").c_str(), 0755), 0);

    Tbl *all = dirfiles(tmp.path().c_str(), 0);
    ASSERT_NE(all, nullptr);
    // The order is by byte value: "." comes before capitals and these before small letters, and
    // "a" comes before "a.ext". Subdirectories are listed, but "." and ".." are not, even with dot
    // files included.
    EXPECT_EQ(names(all), (std::vector<std::string>{".hidden", "C", "a", "a.ext", "b", "sub"}));
    freetbl(all, free);

    Tbl *visible = dirfiles(tmp.path().c_str(), 1);
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(names(visible), (std::vector<std::string>{"C", "a", "a.ext", "b", "sub"}));
    freetbl(visible, free);

    lgtest::TempDir empty;
    Tbl *none = dirfiles(empty.path().c_str(), 0);
    // An empty directory gives an empty table; null is kept for failure, as the missing path below
    // shows.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(maxtbl(none), 0);
    freetbl(none, free);

    elog_clear_register(0);
    EXPECT_EQ(dirfiles(tmp.file("missing").c_str(), 0), nullptr);
    EXPECT_EQ(dirfiles(tmp.file("a").c_str(), 0), nullptr);  // a file, not a directory
    // One message for each of the two failed calls.
    EXPECT_EQ(elog_count(), 2);
    elog_clear_register(0);
}
