// Fuzz target for record list files: any bytes at all go through readtbl,
// which must refuse them cleanly or return a list that savetbl writes back
// to exactly the same bytes (the layout has one form for one content).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lg/host.h"

namespace {

std::string input_path, output_path;

void remove_files() {
    unlink(input_path.c_str());
    unlink(output_path.c_str());
}

void make_paths() {
    if (!input_path.empty()) return;
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lgfuzz_readtbl.XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::abort();
    }
    close(fd);
    input_path = pattern;
    output_path = pattern + ".out";
    std::atexit(remove_files);
}

void write_bytes(const std::string &path, const uint8_t *data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        ssize_t k = write(fd, data + done, size - done);
        if (k <= 0) std::abort();
        done += static_cast<size_t>(k);
    }
    close(fd);
}

std::string read_bytes(const std::string &path) {
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    char buf[4096];
    for (size_t k; (k = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, k);
    std::fclose(f);
    return out;
}

uint32_t crc32(const uint8_t *p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void read_one(const uint8_t *data, size_t size) {
    write_bytes(input_path, data, size);
    char *label = nullptr;
    Tbl *t = readtbl(input_path.c_str(), &label, 1);
    if (t) {
        if (!label || !t->records || t->size <= 0 || t->count < 0) std::abort();
        if (savetbl(t, output_path.c_str(), label) != 0) std::abort();
        std::string again = read_bytes(output_path);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
        freetbl(t, nullptr);
    } else if (label || elog_count() == 0) {
        std::abort();  // a refusal leaves no label and always says why
    }
    std::free(label);
    elog_clear_register(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    make_paths();
    read_one(data, size);
    // Random bytes seldom carry right checksums, which would keep the fuzzer
    // at the door: read each input a second time with both made right, so
    // that the size checks and the reading behind them are explored too.
    if (size >= 40) {
        std::string fixed(reinterpret_cast<const char *>(data), size);
        uint8_t *b = reinterpret_cast<uint8_t *>(fixed.data());
        put_u32(b + 32, crc32(b, 32));
        put_u32(b + size - 4, crc32(b, size - 4));
        read_one(b, size);
    }
    return 0;
}
