// dbcreate and dbcreate_locked: writing a database descriptor in the
// parameter-file form that dbread_descriptor reads back, replacing any
// descriptor of that name whole and nothing that is not a descriptor.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "p_db.h"
#include "storage/replace_file.h"

namespace {

// dbread_descriptor reads no further than this.
constexpr size_t kDescriptorMax = 2047;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Whether a text reads back as itself from a "key text" line: a parameter
// file trims values, strips a pair of quotes, cuts comments and takes "&"
// for the start of a block.
bool fits_one_line(const std::string &text) {
    if (text.find('\n') != std::string::npos) return false;
    if (blank(text.front()) || blank(text.back())) return false;
    if (text.front() == '"' || text.front() == '\'' || text.front() == '&') return false;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '#' && (i == 0 || blank(text[i - 1]))) return false;
    }
    return true;
}

// A literal block keeps its lines exactly, but a line that is "}" alone
// ends it.
bool fits_literal(const std::string &text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t a = start, b = end;
        while (a < b && blank(text[a])) a++;
        while (b > a && blank(text[b - 1])) b--;
        if (b - a == 1 && text[a] == '}') return false;
        start = end + 1;
    }
    return true;
}

bool append_text(std::string &out, const char *key, const char *value, const char *filename) {
    if (!value || !*value) return true;
    const std::string text = value;
    if (fits_one_line(text)) {
        out += std::string(key) + " " + text + "\n";
    } else if (fits_literal(text)) {
        out += std::string(key) + " &Literal{\n" + text + "\n}\n";
    } else {
        elog_log(0, "%s of descriptor file %s holds a line '}' that would end it early\n", key, filename);
        return false;
    }
    return true;
}

// The locking and id server settings are single words the reader takes
// as they are: one that would not read back the same is refused.
bool append_setting(std::string &out, const char *key, const char *value, const char *filename) {
    if (!value || !*value) return true;
    if (!fits_one_line(value) || std::strpbrk(value, " \t")) {
        elog_log(0, "%s '%s' for descriptor file %s is not one word that reads back as it is\n", key, value, filename);
        return false;
    }
    out += std::string(key) + " " + value + "\n";
    return true;
}

const char *kind_of_file(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

// Only a descriptor is replaced: a table file, or any other file given by
// mistake for the database's name, is left as it is.
bool may_replace(const char *filename) {
    struct stat st;
    if (stat(filename, &st) != 0) return true;  // nothing there (or nothing to be read: made anew)
    if (!S_ISREG(st.st_mode)) {
        elog_log(0, "Can't create %s: it is %s, not a database descriptor, and is left alone\n", filename,
                 kind_of_file(st.st_mode));
        return false;
    }
    if (db_file_reads_as_descriptor(filename)) return true;
    elog_log(0,
             "Can't create %s: it is a file of %lld bytes that is not a database descriptor (a table file, "
             "perhaps), and is left alone\n",
             filename, static_cast<long long>(st.st_size));
    return false;
}

}  // namespace

extern "C" {

int dbcreate(char *filename, char *schema, char *dbpath, char *description, char *detail) {
    return dbcreate_locked(filename, schema, dbpath, nullptr, nullptr, description, detail);
}

int dbcreate_locked(char *filename, char *schema, char *dbpath, char *locks, char *idserver, char *description,
                    char *detail) {
    if (!filename || !*filename) {
        elog_log(0, "Can't create %s\n", filename ? filename : "(null)");
        return dbINVALID;
    }
    std::string text = "# Ledgerine Database Descriptor file\n";
    text += "schema ";
    text += schema && *schema ? schema : default_schema();
    text += "\n";
    if (dbpath && *dbpath) text += std::string("dbpath ") + dbpath + "\n";
    if (!append_setting(text, "dblocks", locks, filename) || !append_setting(text, "dbidserver", idserver, filename))
        return dbINVALID;
    if (!append_text(text, "Description", description, filename) || !append_text(text, "Detail", detail, filename))
        return dbINVALID;
    if (text.size() > kDescriptorMax) {
        elog_log(0, "Descriptor file %s would be %ld bytes long, but only %ld are read\n", filename,
                 static_cast<long>(text.size()), static_cast<long>(kDescriptorMax));
        return dbINVALID;
    }

    if (!may_replace(filename)) return dbINVALID;

    lg_storage::ReplacementFile file(filename);
    if (!file.open(0666)) {
        elog_log(1, "Can't create %s\n", filename);
        return dbINVALID;
    }
    const size_t wrote = file.write(text.data(), text.size());
    if (wrote != text.size()) {
        elog_log(1, "failed to write %d bytes to descriptor file %s (wrote only %d)", static_cast<int>(text.size()),
                 filename, static_cast<int>(wrote));
        return dbINVALID;
    }
    if (!file.close()) {
        elog_log(1, "Couldn't close descriptor file %s\n", filename);
        return dbINVALID;
    }
    if (!file.replace()) {
        elog_log(1, "Can't create %s\n", filename);
        return dbINVALID;
    }
    return 0;
}

}  // extern "C"
