// The names of a change's files and the reading and writing of its intent
// (change_files.h).  The intent is a few lines of text: the header, a line
// for each table, the end line, which is written only after the rest is on
// the disk, and the done line, once the new files are in place; a file
// that stops short of the end line is a change that never began, one with
// the end line and not the whole done line a change readers still read
// the old files of.
#include "storage/change_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "p_host.h"
#include "schema/p_schema.h"
#include "storage/p_storage.h"
#include "storage/replace_file.h"

namespace {

constexpr char kHeader[] = "change 1\n";
constexpr char kTable[] = "table ";
constexpr char kEnd[] = "end ";
constexpr char kDone[] = "done\n";
// An intent names a few tables; a longer file is not one.
constexpr size_t kMostBytes = 64 * 1024;

bool starts(const std::string &line, const char *word) { return line.compare(0, std::strlen(word), word) == 0; }

// The whole text of path, or false (errno ENOENT when it is absent).
bool slurp(const std::string &path, std::string *text) {
    const int fd = reopen(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > kMostBytes) {
            errno = EFBIG;
            ok = false;
            break;
        }
    }
    const int saved = errno;
    reclose(fd);
    errno = saved;
    return ok;
}

// The intent in text: its lines are the header, "table NAME" lines and
// "end N" with N the number of table lines, each ended by a newline.
lg_storage::Intent parse(const std::string &text) {
    lg_storage::Intent intent;
    const size_t header = std::strlen(kHeader);
    if (text.size() < header) {
        // The header cut short, or no header at all.
        intent.state = text.compare(0, text.size(), kHeader, text.size()) == 0 ? lg_storage::IntentState::torn
                                                                                : lg_storage::IntentState::unknown;
        return intent;
    }
    if (text.compare(0, header, kHeader) != 0) {
        intent.state = lg_storage::IntentState::unknown;
        return intent;
    }
    size_t at = header;
    while (at < text.size()) {
        const size_t newline = text.find('\n', at);
        // A last line without its newline is a write cut short.
        if (newline == std::string::npos) {
            intent.state = lg_storage::IntentState::torn;
            return intent;
        }
        const std::string line = text.substr(at, newline - at);
        at = newline + 1;
        if (starts(line, kTable) && lg_storage::fits_intent(line.substr(std::strlen(kTable)))) {
            intent.tables.push_back(line.substr(std::strlen(kTable)));
            continue;
        }
        if (starts(line, kEnd) && line.substr(std::strlen(kEnd)) == std::to_string(intent.tables.size())) {
            // After the end line only the done line, or part of it.
            const std::string rest = text.substr(at);
            const std::string done = kDone;
            if (rest == done)
                intent.state = lg_storage::IntentState::finished;
            else if (rest.size() < done.size() && done.compare(0, rest.size(), rest) == 0)
                intent.state = lg_storage::IntentState::complete;
            else
                intent.state = lg_storage::IntentState::unknown;
            return intent;
        }
        intent.state = lg_storage::IntentState::unknown;
        return intent;
    }
    intent.state = lg_storage::IntentState::torn;
    return intent;
}

}  // namespace

namespace lg_storage {

ChangePlace ChangePlace::of_table(const char *path, const char *table) {
    if (!path || !table || !*table) return ChangePlace();
    const size_t n = std::strlen(path), t = std::strlen(table);
    if (n < t + 2 || path[n - t - 1] != '.' || std::strcmp(path + n - t, table) != 0 || path[n - t - 2] == '/')
        return ChangePlace();
    return ChangePlace(std::string(path, n - t - 1));
}

std::string ChangePlace::dir() const {
    const size_t slash = prefix_.rfind('/');
    return slash == std::string::npos ? std::string() : prefix_.substr(0, slash + 1);
}

std::string ChangePlace::base() const {
    const size_t slash = prefix_.rfind('/');
    return slash == std::string::npos ? prefix_ : prefix_.substr(slash + 1);
}

std::string ChangePlace::intent() const { return dir() + "." + base() + ".change"; }
std::string ChangePlace::table(const std::string &name) const { return prefix_ + "." + name; }
std::string ChangePlace::after(const std::string &name) const { return dir() + "." + base() + "." + name + ".after"; }
std::string ChangePlace::before(const std::string &name) const {
    return dir() + "." + base() + "." + name + ".before";
}

bool Intent::lists(const std::string &table) const {
    return std::find(tables.begin(), tables.end(), table) != tables.end();
}

bool fits_intent(const std::string &name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == 0x7f) return false;
    return true;
}

Intent read_intent(const ChangePlace &place) {
    Intent intent;
    if (place.empty()) return intent;
    std::string text;
    if (!slurp(place.intent(), &text)) {
        if (errno == ENOENT) {
            errno = 0;
            return intent;
        }
        intent.state = IntentState::unknown;
        return intent;
    }
    return parse(text);
}

bool write_plan(const ChangePlace &place, const std::vector<std::string> &tables, int *fd) {
    std::string text = kHeader;
    for (const std::string &table : tables) text += kTable + table + "\n";
    const std::string path = place.intent();
    *fd = reopen(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0664);
    if (*fd < 0) return false;
    // Locked before it holds anything.  A settler that opened the empty
    // file first and locked it takes it for a change that never began and
    // removes it: the lock is then refused, or lies on a file no longer
    // under the name.
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(*fd, F_OFD_SETLK, &whole) != 0 || !same_file(*fd, path.c_str())) {
        reclose(*fd);
        *fd = -1;
        errno = EAGAIN;
        return false;
    }
    if (write_all(*fd, text.data(), text.size()) != text.size() || fdatasync(*fd) != 0) {
        const int saved = errno;
        reclose(*fd);
        *fd = -1;
        unlink(path.c_str());
        errno = saved;
        return false;
    }
    // The plan names the files the change makes; it is on the disk before
    // they are, so that whoever finds them finds it.
    sync_directory_of(path);
    return true;
}

bool write_end(int fd, size_t tables) {
    const std::string line = kEnd + std::to_string(tables) + "\n";
    return write_all(fd, line.data(), line.size()) == line.size() && fdatasync(fd) == 0;
}

bool write_done(int fd) {
    const size_t n = std::strlen(kDone);
    return write_all(fd, kDone, n) == n && fdatasync(fd) == 0;
}

bool intent_held(const ChangePlace &place) {
    const int fd = reopen(place.intent().c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        errno = 0;
        return false;
    }
    struct flock whole{};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
    reclose(fd);
    errno = 0;
    return held;
}

std::vector<ChangePlace> places_of(const Database *database) {
    std::vector<ChangePlace> places;
    if (!database || !database->name) return places;
    auto add = [&](const std::string &prefix) {
        char clean[LG_PATH_MAX];
        if (prefix.size() >= LG_PATH_MAX) return;
        cleanpath(prefix.c_str(), 0, clean);
        for (const ChangePlace &p : places)
            if (p.prefix() == clean) return;
        places.emplace_back(clean);
    };
    add(database->name);
    if (!database->dbpath || !*database->dbpath) return places;
    // The candidates of find_path: each element of the path (one relative
    // to the database's directory), named by the element's sub-name or
    // the database's base name.
    const std::string name = database->name;
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string path = database->dbpath;
    char *rest = path.data();
    char element[LG_PATH_MAX], sub[LG_PATH_MAX];
    while (nxtpath(element, sub, &rest), element[0] || sub[0])
        add((element[0] == '/' ? std::string(element) : dir + element) + "/" + (sub[0] ? sub : base));
    return places;
}

std::string file_before_change(const char *path, const char *table) {
    const ChangePlace place = ChangePlace::of_table(path, table);
    struct stat st;
    if (place.empty() || stat(place.intent().c_str(), &st) != 0) {
        errno = 0;
        return std::string();
    }
    const Intent intent = read_intent(place);
    if (intent.state != IntentState::complete || !intent.lists(table)) return std::string();
    std::string before = place.before(table);
    if (stat(before.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = 0;
        return std::string();
    }
    return before;
}

}  // namespace lg_storage
