// The peak of a process's resident memory over a stretch of a benchmark,
// above what was resident when the stretch began: the kernel's high-water
// mark (VmHWM of /proc/self/status) set back to the present resident size
// at the start (clear_refs 5), so that one process can measure each of
// several operations, ours and a peer's, in turn.
#pragma once

#include <cstdio>
#include <cstring>

namespace lgbench {

// A "Key:   N kB" line of /proc/self/status, in kB; -1 when unreadable.
inline long status_kb(const char *key) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) {
            std::sscanf(line + n, "%ld", &kb);
            break;
        }
    std::fclose(f);
    return kb;
}

class PeakMemory {
  public:
    // Begins a stretch; false when the high-water mark can't be set back
    // (then the peak is the process's since it began).
    bool start() {
        FILE *f = std::fopen("/proc/self/clear_refs", "w");
        const bool reset = f && std::fputs("5", f) >= 0;
        if (f) std::fclose(f);
        base_ = status_kb("VmRSS:");
        return reset;
    }
    // The peak since start, above the resident size then, in MB.
    double mb() const { return static_cast<double>(status_kb("VmHWM:") - base_) / 1024.0; }

  private:
    long base_ = 0;
};

}  // namespace lgbench
