// lgdb verify, one table: its file read raw and checked record by record
// against the layout the schema gives it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lgdb.h"
#include "progress.h"
#include "verify.h"

namespace lgdb::verify {
namespace {

// Strips blanks at both ends but not tabs or other white space. A text of nothing but blanks runs
// a up to b and gives "", which the callers test for separately.
std::string trimmed(const char *text, size_t n) {
    size_t a = 0, b = n;
    while (a < b && text[a] == ' ') a++;
    while (b > a && text[b - 1] == ' ') b--;
    return std::string(text + a, b - a);
}

// Types whose field bytes are not printed text. check_record skips both the control character and
// the number checks for them, since any byte value can occur there.
bool holds_bytes(long type) { return type == dbDBPTR || (type >= dbBFLOAT && type <= dbBINT); }

// Takes one optional sign and then digits to the end, so "-12" passes while "", "-" and "1 2" do
// not. For an empty string t[0] is the terminating null, so the length test below is what refuses
// it.
bool is_integer_text(const std::string &t) {
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i >= t.size()) return false;
    return std::all_of(t.begin() + static_cast<long>(i), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_real_text(const std::string &t) {
    char *end = nullptr;
    // The whole text must be consumed: for "1.5x" end stops at the x and the text is refused. When
    // nothing parses, end stays at the start.
    fix_strtod(t.c_str(), &end);
    return end && end != t.c_str() && *end == '\0';
}

// Why the text of a numeric field is no value of its type, or "".
std::string number_problem(const FieldLayout &f, const std::string &t) {
    // The null value passes before its type is looked at. Both sides are trimmed, so how the null
    // is padded in the record does not matter.
    if (f.has_null && t == f.null_text) return "";
    switch (f.type) {
    case dbINTEGER:
    case dbYEARDAY:
        return !t.empty() && is_integer_text(t) ? "" : "'" + escaped(t) + "' is not an integer";
    case dbREAL:
        return !t.empty() && is_real_text(t) ? "" : "'" + escaped(t) + "' is not a number";
    case dbTIME:
        // A time field reads "-", blanks and date texts too.
        if (t.empty() || t == "-" || is_real_text(t) || is_epoch_string(t.c_str(), nullptr)) return "";
        return "'" + escaped(t) + "' is not a time";
    default:
        return "";
    }
}

// Reports what is wrong with one whole record, whose table.size bytes must all be in memory. The
// record separator comes first because the field offsets mean nothing if the record is out of
// step. A separator of 0 in the layout means there is none to check.
void check_record(const TableLayout &table, const char *record, long n, Report *report) {
    if (table.recsep && record[table.size - 1] != table.recsep) {
        char what[96];
        std::snprintf(what, sizeof what, "ends in byte 0x%02x, not its record separator: the records after it are "
                      "out of step", static_cast<unsigned char>(record[table.size - 1]));
        report->add(table.name, n, "", what);
        return;  // its fields are not where the layout says
    }
    for (size_t k = 0; k < table.fields.size(); k++) {
        const FieldLayout &f = table.fields[k];
        const char *text = record + f.disp;
        if (!holds_bytes(f.type)) {
            // Looks at the full width before trimming, so the position reported counts from 0 at
            // the field's first byte.
            const long bad = control_at(text, static_cast<size_t>(f.size));
            if (bad >= 0) {
                char what[80];
                std::snprintf(what, sizeof what, "control character 0x%02x at position %ld of its text",
                              static_cast<unsigned char>(text[bad]), bad);
                report->add(table.name, n, f.name, what);
                // One finding is enough for this field: its number and the separator after it are
                // not looked at.
                continue;
            }
            const std::string problem = number_problem(f, trimmed(text, static_cast<size_t>(f.size)));
            if (!problem.empty()) report->add(table.name, n, f.name, problem);
        }
        // The last field is left out because no field separator is expected after it; the record
        // separator was checked above.
        if (table.fldsep && k + 1 < table.fields.size() && text[f.size] != table.fldsep) {
            char what[80];
            std::snprintf(what, sizeof what, "byte 0x%02x after it where the field separator belongs",
                          static_cast<unsigned char>(text[f.size]));
            report->add(table.name, n, f.name, what);
        }
    }
}

// Adds a record's ids to those gathered so far, in record order. It repeats the record separator
// test of check_record because it also runs on records that failed there, and when there is no
// report at all.
void collect_ids(const TableLayout &table, const char *record, long n, const std::vector<std::string> &id_names,
                 IdValues *ids) {
    if (table.recsep && record[table.size - 1] != table.recsep) return;
    for (const FieldLayout &f : table.fields) {
        if (f.type != dbINTEGER || std::find(id_names.begin(), id_names.end(), f.name) == id_names.end()) continue;
        const std::string t = trimmed(record + f.disp, static_cast<size_t>(f.size));
        // The null is dropped here by its text, so a null value above 0 is not taken for an id
        // either.
        if (t.empty() || !is_integer_text(t) || (f.has_null && t == f.null_text)) continue;
        // Ids are handed out from 1: 0 and below name no record.
        const long value = std::atol(t.c_str());
        if (value > 0) (*ids)[f.name].emplace_back(n, value);
    }
}

}  // namespace

long control_at(const char *text, size_t n) {
    for (size_t i = 0; i < n; i++) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; the cast prevents that.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t') return static_cast<long>(i);
    }
    return -1;
}

// Fills layout by appending its fields, so it must be handed an empty one. db is a copy: pointing
// it at the whole table does not touch the caller's.
bool layout_of(Dbptr db, TableLayout *layout) {
    db.field = dbALL;
    db.record = dbALL;
    // Both start at 0, so a query that leaves them unset counts as no.
    long view = 0, transient = 0;
    dbquery(db, dbTABLE_IS_VIEW, &view);
    dbquery(db, dbTABLE_IS_TRANSIENT, &transient);
    if (view || transient) return false;
    char *name = nullptr;
    dbquery(db, dbTABLE_NAME, &name);
    layout->name = name ? name : "";
    layout->db = db;
    dbquery(db, dbRECORD_SIZE, &layout->size);
    long fldsep = 0, recsep = 0;
    dbquery(db, dbFIELD_SEPARATOR, &fldsep);
    dbquery(db, dbRECORD_SEPARATOR, &recsep);
    layout->fldsep = static_cast<char>(fldsep);
    layout->recsep = static_cast<char>(recsep);
    long disp = 0;
    for (const std::string &field_name : field_names(db)) {
        FieldLayout f;
        f.name = field_name;
        Dbptr p = dblookup(db, nullptr, nullptr, const_cast<char *>(field_name.c_str()), nullptr);
        dbquery(p, dbFIELD_TYPE, &f.type);
        dbquery(p, dbFIELD_SIZE, &f.size);
        char *null = nullptr;
        if (dbquery(p, dbNULL, &null) == 0 && null) {
            f.has_null = true;
            f.null_text = trimmed(null, std::strlen(null));
        }
        // Offsets are a running sum of widths, plus one byte per field when there is a separator:
        // widths 6, 8 and 4 start at 0, 7 and 16 with one, and at 0, 6 and 14 without. This relies
        // on field_names giving the fields in the order they are stored.
        f.disp = disp;
        disp += f.size + (layout->fldsep ? 1 : 0);
        layout->fields.push_back(f);
    }
    // check_table divides by the record size, so a layout without a positive one must not reach
    // it.
    return layout->size > 0;
}

// Reads the file in batches of whole records and hands each record to check_record and then
// collect_ids. table must come from a layout_of that returned true. ids is written through without
// a test, so it can't be null when id_names matches an integer field.
long check_table(const TableLayout &table, const std::vector<std::string> &id_names, Report *report,
                 IdValues *ids) {
    char *path = nullptr;
    dbquery(table.db, dbTABLE_FILENAME, &path);
    if (!path) return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist is no finding; other failures to open are, and count as 0
        // records read.
        if (errno == ENOENT) return -1;
        if (report) report->add(table.name, -1, "", std::string(path) + " can't be read: " + std::strerror(errno));
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (report) report->add(table.name, -1, "", std::string(path) + " is not a plain file");
        close(fd);
        return 0;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    const size_t size = static_cast<size_t>(table.size);
    // With records of 100 bytes, a file of 1050 has 50 left over. They are reported here, and the
    // division below leaves them out, so the 10 whole records are still checked.
    if (length % size != 0 && report) {
        report->add(table.name, -1, "",
                    std::string(path) + ": " + std::to_string(length) + " bytes are not a whole number of records of " +
                        std::to_string(size) + " bytes; the last " + std::to_string(length % size) +
                        " bytes are part of a record");
    }
    const long records = static_cast<long>(length / size);
    if (records == 0) {
        close(fd);
        return 0;
    }
    // Read, not mapped: a file that another process shrinks meanwhile
    // then ends the reading early instead of the program.
    const size_t batch = std::max<size_t>(1, (size_t{1} << 20) / size);
    // About 1 MiB: records of 100 bytes go 10485 to a batch. A record larger than that still gets
    // a batch of one.
    std::vector<char> buffer(batch * size);
    long n = 0;
    Progress progress(table.name + ": records", records);
    while (n < records) {
        progress.update(n);
        // The last batch is cut to the records that remain, so anything appended after the fstat
        // is not read.
        const size_t want = std::min<size_t>(batch, static_cast<size_t>(records - n)) * size;
        size_t got = 0;
        // A read may return less than asked for, even in the middle of a record, so the batch is
        // filled before any record is looked at.
        while (got < want) {
            const ssize_t r = read(fd, buffer.data() + got, want - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        // Takes whole records only: if 250 bytes came for records of 100, those at 0 and 100 are
        // checked and the last 50 bytes ignored. n moves along with at, so it stays the record
        // number in the table.
        for (size_t at = 0; at + size <= got; at += size, n++) {
            if (report) check_record(table, buffer.data() + at, n, report);
            collect_ids(table, buffer.data() + at, n, id_names, ids);
        }
        // A batch that came up short ends the loop; n then holds the records actually read, which
        // is what is returned.
        if (got < want) {
            if (report)
                report->add(table.name, -1, "",
                            std::string(path) + " shrank while it was read: " + std::to_string(n) + " of " +
                                std::to_string(records) + " records read");
            break;
        }
    }
    close(fd);
    return n;
}

}  // namespace lgdb::verify
