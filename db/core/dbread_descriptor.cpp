// Reading a database descriptor: a parameter file when its first byte is
// "#", else plain lines (schema name, then table search path).  Whatever
// the file leaves unsaid comes from the defaults and the environment.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_db.h"
#include "p_host.h"

namespace {

// Only this much of a descriptor is read; the rest is ignored.
constexpr size_t kDescriptorMax = 2047;

std::string trimmed(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) a++;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) b--;
    return s.substr(a, b - a);
}

char *expanded_copy(const char *s) { return expand_env(s ? s : ""); }

int read_parameter_form(Database *database, const char *text, size_t n) {
    // Compiled by length, so that a NUL byte inside is a syntax error rather
    // than a silent end of the descriptor.
    Pf *pf = nullptr;
    if (lg_host::pf_compile_bytes(text, n, &pf) != 0 || !pf) return dbINVALID;

    const char *schema = pfget_string(pf, "schema");
    database->schema_list = lg_strdup(schema && *schema ? schema : default_schema(), "schema_list");

    const char *dbpath = pfget_string(pf, "dbpath");
    database->dbpath = expanded_copy(dbpath ? dbpath : Default_dbpath);

    const char *locks = pfget_string(pf, "dblocks");
    if (!locks) {
        dbset_locks_from_env(database);
    } else if (std::strcmp(locks, "nfs") == 0) {
        database->locks = DB_LOCKS_NFS;
    } else if (*locks == '\0' || std::strcmp(locks, "none") == 0) {
        database->locks = DB_LOCKS_NONE;
    } else {
        database->locks = DB_LOCKS_LOCAL;
    }

    const char *server = pfget_string(pf, "dbidserver");
    if (!server) {
        dbset_idserver_from_env(database);
    } else if (*server) {
        database->idserver = lg_strdup(server, "idserver");
    }

    const char *desc = pfget_string(pf, "Description");
    database->desc = desc ? lg_strdup(desc, "Description") : db_nullstr;
    const char *detail = pfget_string(pf, "Detail");
    database->detail = detail ? lg_strdup(detail, "Detail") : db_nullstr;
    pffree(pf);
    return 1;
}

int read_plain_form(Database *database, const char *text) {
    std::string lines[2];
    int found = 0;
    for (const char *p = text; *p && found < 2;) {
        const char *end = std::strchr(p, '\n');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n > 0) lines[found++].assign(p, n);
        p += n + (end ? 1 : 0);
    }
    if (found == 0) return dbINVALID;

    std::string schema = trimmed(lines[0]);
    database->schema_list = lg_strdup(schema.empty() ? default_schema() : schema.c_str(), "schema_list");
    database->dbpath = found > 1 ? expanded_copy(trimmed(lines[1]).c_str())
                                 : lg_strdup(Default_dbpath, "dbpath");
    dbset_locks_from_env(database);
    dbset_idserver_from_env(database);
    return 0;
}

}  // namespace

extern "C" {

int db_file_reads_as_descriptor(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[kDescriptorMax];
    size_t have = 0;
    while (have < kDescriptorMax) {
        ssize_t n = read(fd, text + have, kDescriptorMax - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    if (have == kDescriptorMax) return text[0] == '#';
    return db_reads_as_descriptor(text, have);
}

int db_reads_as_descriptor(const char *text, size_t n) {
    if (n == 0) return 1;
    if (text[0] == '#') return 1;
    // The plain form: a schema name, one word, on the first line that is
    // not empty, and a table path at most on the next.
    int lines = 0;
    for (size_t i = 0; i < n;) {
        size_t end = i;
        while (end < n && text[end] != '\n') end++;
        std::string line = trimmed(std::string(text + i, end - i));
        i = end + 1;
        if (line.empty()) continue;
        if (++lines > 2) return 0;
        for (unsigned char c : line) {
            if (c < 0x20 || c == 0x7f) return 0;
            if (lines == 1 && (c == ' ' || c == '\t')) return 0;
        }
    }
    return 1;
}

int dbread_descriptor(Database *database, char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return dbINVALID;
    char text[kDescriptorMax + 1];
    size_t have = 0;
    bool failed = false;
    while (have < kDescriptorMax) {
        ssize_t n = read(fd, text + have, kDescriptorMax - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    int saved = errno;
    // What lies past the bytes read is ignored: say so, or a cut-off
    // line (a locking mode, the end of a literal block) goes unexplained.
    // Said at once, since the open succeeds and a registered note would go
    // unread.
    struct stat st;
    if (have == kDescriptorMax && fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > kDescriptorMax)
        elog_complain(0, "descriptor %s is %lld bytes long; only its first %zu are read, the rest is ignored", path,
                      static_cast<long long>(st.st_size), kDescriptorMax);
    close(fd);
    errno = saved;
    if (failed || have == 0) return dbINVALID;
    text[have] = '\0';
    if (text[0] == '#') return read_parameter_form(database, text, have);
    if (std::memchr(text, '\0', have)) {
        elog_log(0, "descriptor %s holds a NUL byte\n", path);
        return dbINVALID;
    }
    return read_plain_form(database, text);
}

}  // extern "C"
