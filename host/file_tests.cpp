// Questions about what a path names: a directory, a regular file, anything,
// and whether it lives on a file system shared over the network (where
// local file locks and shared mappings can't be trusted).
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"

namespace {

// f_type values of network and cluster file systems (linux/magic.h has
// only some of them).
constexpr unsigned long kNetworkTypes[] = {
    0x6969UL,      // NFS
    0x517BUL,      // SMB
    0xFF534D42UL,  // CIFS
    0xFE534D42UL,  // SMB2
    0x5346414FUL,  // AFS (kernel client)
    0x6B414653UL,  // AFS (OpenAFS)
    0x00C36400UL,  // Ceph
    0x73757245UL,  // Coda
    0x564CUL,      // NCP
    0x0BD00BD0UL,  // Lustre
    0x47504653UL,  // GPFS
    0x01161970UL,  // GFS2
    0x7461636FUL,  // OCFS2
    0x013111A8UL,  // IBRIX
    0x19830326UL,  // BeeGFS
};

constexpr unsigned long kFuse = 0x65735546UL;

// File systems in user space that reach their data over the network,
// by the subtype the mount table shows ("fuse.sshfs").
constexpr const char *kNetworkFuse[] = {
    "sshfs",   "glusterfs", "s3fs",     "gcsfuse", "rclone",   "davfs",    "ceph",     "ceph-fuse",
    "cephfs",  "curlftpfs", "goofys",   "juicefs", "mfs",      "moosefs",  "lizardfs", "cvmfs",
    "blobfuse", "blobfuse2", "smbnetfs", "afpfs",   "nfs",     "httpfs",   "webdav",   "ossfs",
};

bool network_fuse_subtype(const char *type) {
    const char *sub = std::strncmp(type, "fuse.", 5) == 0 ? type + 5 : nullptr;
    if (!sub) return false;
    for (const char *n : kNetworkFuse)
        if (std::strcmp(sub, n) == 0) return true;
    return false;
}

// Finds the mount of device dev in the process's mount table and tells
// whether it is a network file system in user space: -1 when it can't be
// told.
int fuse_mount_is_network(dev_t dev) {
    FILE *f = std::fopen("/proc/self/mountinfo", "re");
    if (!f) return -1;
    char *line = nullptr;
    size_t room = 0;
    int result = -1;
    unsigned want_major = major(dev), want_minor = minor(dev);
    while (getline(&line, &room, f) > 0) {
        unsigned mj, mn;
        if (std::sscanf(line, "%*d %*d %u:%u", &mj, &mn) != 2 || mj != want_major || mn != want_minor)
            continue;
        // The file system type is the first word after the " - " separator.
        const char *sep = std::strstr(line, " - ");
        if (!sep) continue;
        char type[128];
        if (std::sscanf(sep + 3, "%127s", type) != 1) continue;
        result = network_fuse_subtype(type) ? 1 : 0;
        break;
    }
    std::free(line);
    std::fclose(f);
    return result;
}

int stat_mode(const char *path, mode_t *mode) {
    struct stat st;
    if (!path || !*path || restat(path, &st) < 0) return -1;
    *mode = st.st_mode;
    return 0;
}

}  // namespace

extern "C" {

int is_dir(const char *path) {
    mode_t m;
    return stat_mode(path, &m) == 0 && S_ISDIR(m);
}

int is_file(const char *path) {
    mode_t m;
    return stat_mode(path, &m) == 0 && S_ISREG(m);
}

// Symbolic links are followed: a link to nothing is not present.
int is_present(const char *path) {
    mode_t m;
    return stat_mode(path, &m) == 0;
}

int is_nfs(const char *path) {
    struct statfs fs;
    int rc;
    do rc = statfs(path, &fs);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        elog_log(1, "is_nfs: can't examine the file system of '%s'", path);
        return -1;
    }
    unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    for (unsigned long t : kNetworkTypes)
        if (type == t) return 1;
    if (type == kFuse) {
        struct stat st;
        if (restat(path, &st) < 0) return 0;
        return fuse_mount_is_network(st.st_dev) == 1;
    }
    return 0;
}

}  // extern "C"
