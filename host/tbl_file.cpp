// savetbl and readtbl: a record list and its label in one binary file.  The
// layout (docs/file-formats.md, "Record list files") carries its own sizes
// and checksums, so a short, damaged or foreign file is named, not trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"

namespace {

constexpr unsigned char kMagic[8] = {0x89, 'L', 'G', 'T', 'B', 'L', '\r', '\n'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 36;  // magic, version, label length, record size, count, header CRC
constexpr size_t kTrailerSize = 4;  // CRC of everything before it
// Larger records are taken for damage: even an empty list holds room for one.
constexpr uint64_t kMaxRecordSize = uint64_t{1} << 20;

// Slicing by eight: v[k][b] is the CRC of byte b followed by k zero bytes,
// so eight bytes are folded in per step.  Saved indexes run to hundreds of
// megabytes, and reading one must cost far less than building it.
struct CrcTable {
    uint32_t v[8][256];
    constexpr CrcTable() : v() {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; i++)
            for (int k = 1; k < 8; k++) v[k][i] = (v[k - 1][i] >> 8) ^ v[0][v[k - 1][i] & 0xff];
    }
};
constexpr CrcTable kCrc;

// CRC-32 (the common reflected 0xEDB88320 form), continued from crc.
uint32_t crc32(uint32_t crc, const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    crc = ~crc;
    for (; n >= 8; n -= 8, b += 8) {
        const uint32_t lo = crc ^ (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
        crc = kCrc.v[7][lo & 0xff] ^ kCrc.v[6][(lo >> 8) & 0xff] ^ kCrc.v[5][(lo >> 16) & 0xff] ^ kCrc.v[4][lo >> 24] ^
              kCrc.v[3][b[4]] ^ kCrc.v[2][b[5]] ^ kCrc.v[1][b[6]] ^ kCrc.v[0][b[7]];
    }
    for (; n > 0; n--, b++) crc = kCrc.v[0][(crc ^ *b) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void put_u32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_u64(unsigned char *p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get_u32(const unsigned char *p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}
uint64_t get_u64(const unsigned char *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// 0 when all n bytes were written, else -1 with errno set.
int write_all(int fd, const void *p, size_t n) {
    const char *b = static_cast<const char *>(p);
    while (n > 0) {
        ssize_t k = ::write(fd, b, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        b += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

// Bytes read, fewer than n only at the end of the file; -1 on error.
ssize_t read_full(int fd, void *p, size_t n) {
    char *b = static_cast<char *>(p);
    size_t got = 0;
    while (got < n) {
        ssize_t k = ::read(fd, b + got, n - got);
        if (k < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (k == 0) break;
        got += static_cast<size_t>(k);
    }
    return static_cast<ssize_t>(got);
}

// The temporary name beside path: hidden, so that listings and name
// patterns for the finished files do not pick up one left by a crash.
std::string temporary_name(const std::string &path, unsigned serial) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(serial);
}

std::atomic<unsigned> temporary_serial{0};

// Flushes the directory holding path so that the rename itself survives a
// crash.  Some file systems refuse fsync on a directory; that is no failure.
void sync_directory(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

extern "C" {

int savetbl(Tbl *list, const char *path, const char *label) {
    if (!list || !path || !*path) {
        elog_log(0, "savetbl: no list or no file name");
        return -1;
    }
    if (!list->records) {
        elog_log(0, "savetbl: %s: only a record list can be saved, not a list of pointers", path);
        return -1;
    }
    if (static_cast<uint64_t>(list->size) > kMaxRecordSize) {
        elog_log(0, "savetbl: %s: records of %ld bytes are larger than the %lu bytes allowed", path,
                 list->size, static_cast<unsigned long>(kMaxRecordSize));
        return -1;
    }
    if (!label) label = "";
    size_t label_len = std::strlen(label);
    if (label_len > UINT32_MAX) {
        elog_log(0, "savetbl: %s: the label of %zu bytes is too long", path, label_len);
        return -1;
    }

    unsigned char header[kHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    put_u32(header + 8, kVersion);
    put_u32(header + 12, static_cast<uint32_t>(label_len));
    put_u64(header + 16, static_cast<uint64_t>(list->size));
    put_u64(header + 24, static_cast<uint64_t>(list->count));
    put_u32(header + 32, crc32(0, header, 32));
    size_t body = static_cast<size_t>(list->count) * static_cast<size_t>(list->size);
    unsigned char trailer[kTrailerSize];
    uint32_t crc = crc32(0, header, sizeof header);
    crc = crc32(crc, label, label_len);
    crc = crc32(crc, list->data, body);
    put_u32(trailer, crc);

    std::string target = path, temp;
    Fd out;
    for (int attempt = 0; attempt < 100 && out.fd < 0; attempt++) {
        temp = temporary_name(target, temporary_serial++);
        out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) {
        elog_log(1, "savetbl: can't create the temporary file %s for %s", temp.c_str(), path);
        return -1;
    }

    const char *failed = nullptr;
    if (write_all(out.fd, header, sizeof header) < 0 || write_all(out.fd, label, label_len) < 0 ||
        write_all(out.fd, list->data, body) < 0 || write_all(out.fd, trailer, sizeof trailer) < 0) {
        failed = "can't write";
    } else if (::fsync(out.fd) < 0) {
        failed = "can't flush";
    } else {
        int fd = out.fd;
        out.fd = -1;
        if (::close(fd) < 0) failed = "can't close";
        else if (::rename(temp.c_str(), path) < 0) failed = "can't rename into place";
    }
    if (failed) {
        int saved = errno;  // unlink must not change the reason reported
        ::unlink(temp.c_str());
        errno = saved;
        elog_log(1, "savetbl: %s %s (written as %s)", failed, path, temp.c_str());
        return -1;
    }
    sync_directory(target);
    return 0;
}

Tbl *readtbl(const char *path, char **label, int flags) {
    (void)flags;  // one form of file so far
    if (label) *label = nullptr;
    if (!path) {
        elog_log(0, "readtbl: no file name");
        return nullptr;
    }
    Fd in;
    in.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        elog_log(1, "readtbl: can't open %s", path);
        return nullptr;
    }
    struct stat st;
    if (::fstat(in.fd, &st) < 0) {
        elog_log(1, "readtbl: can't stat %s", path);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        elog_log(0, "readtbl: %s is not a regular file", path);
        return nullptr;
    }
    long long file_size = static_cast<long long>(st.st_size);
    if (file_size == 0) {
        elog_log(0, "readtbl: %s is empty", path);
        return nullptr;
    }

    unsigned char header[kHeaderSize];
    ssize_t got = read_full(in.fd, header, sizeof header);
    if (got < 0) {
        elog_log(1, "readtbl: can't read %s", path);
        return nullptr;
    }
    size_t have = static_cast<size_t>(got);
    if (std::memcmp(header, kMagic, have < sizeof kMagic ? have : sizeof kMagic) != 0) {
        elog_log(0, "readtbl: %s is not a record list file", path);
        return nullptr;
    }
    if (have < kHeaderSize) {
        elog_log(0, "readtbl: %s is truncated: %zu bytes, less than its %zu byte header", path, have,
                 kHeaderSize);
        return nullptr;
    }
    if (get_u32(header + 32) != crc32(0, header, 32)) {
        elog_log(0, "readtbl: %s is damaged: its header checksum does not match", path);
        return nullptr;
    }
    uint32_t version = get_u32(header + 8);
    if (version != kVersion) {
        elog_log(0, "readtbl: %s has format version %u; version %u is the one known", path, version,
                 kVersion);
        return nullptr;
    }
    uint64_t label_len = get_u32(header + 12);
    uint64_t size = get_u64(header + 16);
    uint64_t count = get_u64(header + 24);
    if (size == 0 || size > kMaxRecordSize) {
        elog_log(0, "readtbl: %s is damaged: a record size of %llu bytes is outside 1..%llu", path,
                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaxRecordSize));
        return nullptr;
    }
    // Every length below is checked against the file's size before anything
    // is allocated, so a damaged count can't ask for absurd amounts.
    const uint64_t fixed = kHeaderSize + label_len + kTrailerSize;
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
    if (count > (limit - fixed) / size) {
        elog_log(0, "readtbl: %s is damaged: %llu records of %llu bytes can't be in one file", path,
                 static_cast<unsigned long long>(count), static_cast<unsigned long long>(size));
        return nullptr;
    }
    uint64_t body = count * size;
    long long expected = static_cast<long long>(fixed + body);
    if (file_size < expected) {
        elog_log(0, "readtbl: %s is truncated: %lld bytes of the %lld its header gives", path, file_size,
                 expected);
        return nullptr;
    }
    if (file_size > expected) {
        elog_log(0, "readtbl: %s is damaged: %lld bytes, %lld more than its header gives", path, file_size,
                 file_size - expected);
        return nullptr;
    }

    char *text = static_cast<char *>(lg_malloc(static_cast<size_t>(label_len) + 1, "readtbl label"));
    Tbl *t = inittbl(nullptr, static_cast<long>(count), 1, nullptr, static_cast<long>(size));
    unsigned char trailer[kTrailerSize];
    const char *problem = nullptr;
    int syserr = 0;
    ssize_t n1 = read_full(in.fd, text, static_cast<size_t>(label_len));
    ssize_t n2 = n1 == static_cast<ssize_t>(label_len) ? read_full(in.fd, t->data, static_cast<size_t>(body)) : 0;
    ssize_t n3 = n2 == static_cast<ssize_t>(body) ? read_full(in.fd, trailer, sizeof trailer) : 0;
    if (n1 < 0 || n2 < 0 || n3 < 0) {
        syserr = 1;
        problem = "can't be read";
    } else if (n1 != static_cast<ssize_t>(label_len) || n2 != static_cast<ssize_t>(body) ||
               n3 != static_cast<ssize_t>(sizeof trailer)) {
        problem = "is truncated: it shrank while being read";
    } else {
        uint32_t crc = crc32(0, header, sizeof header);
        crc = crc32(crc, text, static_cast<size_t>(label_len));
        crc = crc32(crc, t->data, static_cast<size_t>(body));
        if (crc != get_u32(trailer)) problem = "is damaged: its checksum does not match";
        else if (std::memchr(text, '\0', static_cast<size_t>(label_len))) problem = "is damaged: its label holds a NUL byte";
    }
    if (problem) {
        elog_log(syserr, "readtbl: %s %s", path, problem);
        std::free(text);
        freetbl(t, nullptr);
        return nullptr;
    }
    text[label_len] = '\0';
    t->count = static_cast<long>(count);
    if (label) *label = text;
    else std::free(text);
    return t;
}

}  // extern "C"
