// Table_writer: records laid out by the library, appended by it or staged
// and written in blocks (contract in table_writer.h).
#include "table_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lggen {

namespace {

// A block write every few megabytes keeps the staged text small without
// paying a system call per record.
constexpr size_t kBlock = 4u << 20;

// Formats records in the library's scratch record and gets them into the table file. The
// constructor resolves the scratch record and the place, format and type of each named field;
// add() resets the record, put() formats one value, and commit() appends through dbadd or stages
// the bytes for flush(). The first failure sets failed_, after which add() does nothing and
// finish() returns -1, so callers need to check only finish(), which must be the last call.
const char *kind_name(int type) {
    switch (type) {
    case dbINTEGER: return "an integer";
    case dbYEARDAY: return "a year-day";
    case dbREAL: return "a real";
    case dbTIME: return "a time";
    case dbSTRING: return "a string";
    default: return "no value";
    }
}

}  // namespace

// A constructor has no status to return, so a failed lookup sets failed_ and shows up in finish().
// Columns are kept in the order of fields, which is how add() pairs values with them.
Table_writer::Table_writer(Dbptr db, const char *table, Write_mode mode, std::initializer_list<const char *> fields)
    : name_(table), mode_(mode) {
    table_ = dblookup(db, nullptr, const_cast<char *>(table), nullptr, nullptr);
    if (table_.table < 0) {
        elog_log(0, "no table %s in the schema of the database being generated\n", table);
        failed_ = true;
        return;
    }
    Dbptr scratch = table_;
    scratch.field = dbALL;
    scratch.record = dbSCRATCH;
    if (dbresolve(scratch, nullptr, nullptr, nullptr, nullptr, &scratch_, &size_) != dbRECORD_LEVEL) {
        failed_ = true;
        return;
    }
    for (const char *name : fields) {
        Dbptr f = dblookup(scratch, nullptr, nullptr, const_cast<char *>(name), nullptr);
        Column column{name, "", 0, nullptr, 0};
        long length = 0;
        char *format = nullptr;
        if (f.field < 0 || dbresolve(f, nullptr, nullptr, nullptr, nullptr, &column.location, &length) != dbFIELD_LEVEL ||
            dbquery(f, dbFIELD_FORMAT, &format) != 0) {
            elog_log(0, "no field %s in table %s.\n", name, table);
            failed_ = true;
            return;
        }
        column.format = format;
        column.type = dbquery(f, dbFIELD_TYPE, &column.type);
        column.length = static_cast<int>(length);
        columns_.push_back(std::move(column));
    }
}

// Closes the file without writing staged records; only finish() does that. finish() sets fd_ to
// -1, so the file is not closed twice.
Table_writer::~Table_writer() {
    if (fd_ >= 0) close(fd_);
}

// The kind must match exactly, with no conversion: a real field given 0 instead of 0.0 is refused,
// and so is a null string.
bool Table_writer::put(Column &column, const Value &value) {
    Dbvalue v;
    bool fits = false;
    switch (column.type) {
    case dbINTEGER:
    case dbYEARDAY:
        fits = value.kind == Value::integer;
        v.i = value.i;
        break;
    case dbREAL:
    case dbTIME:
        fits = value.kind == Value::real;
        v.d = value.d;
        break;
    case dbSTRING:
        fits = value.kind == Value::text && value.s;
        v.t = const_cast<char *>(value.s);
        break;
    default:
        break;
    }
    if (!fits) {
        elog_log(0, "field %s of table %s takes %s, and was given another kind of value\n", column.name.c_str(),
                 name_.c_str(), kind_name(column.type));
        return false;
    }
    const int status = dbc2d(&v, column.location, column.length, column.format.data(), column.type);
    if (status == 1) {
        // A value cut to its width would be a wrong record, not a short one.
        elog_log(0, "a value overflows field %s of new record #%ld of table %s\n", column.name.c_str(), count_,
                 name_.c_str());
        return false;
    }
    return status == 0;
}

void Table_writer::add(std::initializer_list<Value> values) {
    if (failed_) return;
    if (values.size() != columns_.size()) {
        elog_log(0, "%zu values given for the %zu fields of a new %s record\n", values.size(), columns_.size(),
                 name_.c_str());
        failed_ = true;
        return;
    }
    // Getting the null record with no buffer loads it into the scratch record. Without this,
    // fields not named would keep what the scratch record held before.
    Dbptr null = table_;
    null.field = dbALL;
    null.record = dbNULL;
    if (dbget(null, nullptr) != 0) {
        failed_ = true;
        return;
    }
    const Value *value = values.begin();
    for (Column &column : columns_) {
        // A refused value leaves the scratch record half filled, but it is never committed.
        if (!put(column, *value++)) {
            failed_ = true;
            return;
        }
    }
    commit();
}

void Table_writer::commit() {
    if (mode_ == Write_mode::append || count_ == 0) {
        // The library's append: the first one also creates the table file.
        const long record = dbadd(table_, nullptr);
        // dbadd returns the number of the new record, which must equal the count so far. If the
        // table already held 5 records, the first append would return 5 instead of 0.
        if (record != count_) {
            if (record >= 0) elog_log(0, "table %s already held records before it was generated\n", name_.c_str());
            failed_ = true;
            return;
        }
        count_++;
        // The file can be opened only now, because the first dbadd created it. From the second
        // record on, bulk mode writes through fd_.
        if (mode_ == Write_mode::bulk) {
            char *path = nullptr;
            if (dbquery(table_, dbTABLE_FILENAME, &path) != 0) {
                failed_ = true;
                return;
            }
            path_ = path;
            fd_ = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd_ < 0) {
                elog_log(1, "can't open table file %s to append to it", path);
                failed_ = true;
            }
        }
        return;
    }
    // The bytes are copied because the next add() overwrites the scratch record.
    staged_.append(scratch_, static_cast<size_t>(size_));
    count_++;
    // With records of 200 bytes, for example, the 4194304-byte limit is reached at the 20972nd
    // staged record.
    if (staged_.size() >= kBlock && !flush()) failed_ = true;
}

// write() may take only part of the block, so the loop goes on from done, and an interrupted call
// is repeated. A result of 0 counts as failure, which keeps the loop from spinning.
bool Table_writer::flush() {
    size_t done = 0;
    while (done < staged_.size()) {
        const ssize_t n = write(fd_, staged_.data() + done, staged_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            elog_log(1, "can't write to table file %s", path_.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    staged_.clear();
    return true;
}

// In append mode, or with no records added, fd_ is -1 and only the count is checked.
int Table_writer::finish() {
    if (!failed_ && fd_ >= 0 && !flush()) failed_ = true;
    if (fd_ >= 0) {
        if (close(fd_) != 0 && !failed_) {
            elog_log(1, "can't close table file %s", path_.c_str());
            failed_ = true;
        }
        fd_ = -1;
    }
    if (failed_) return -1;
    long held = 0;
    // The library's own count is compared with count_, which also covers records written directly
    // through fd_.
    held = dbquery(table_, dbRECORD_COUNT, &held);
    if (held != count_) {
        elog_log(0, "table %s holds %ld records where %ld were written\n", name_.c_str(), held, count_);
        return -1;
    }
    return 0;
}

}  // namespace lggen
