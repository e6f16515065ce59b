// lgdb import: records from a CSV file (a header row of field names) into
// one table, or from the tables of a SQLite file into the tables of the
// same names, each added through the module's checked insertion: a record
// present already is not added again, one whose key another record holds
// is a conflict, and a value that does not fit its field refuses its row.
// Each bad row is reported with its line (or row) and skipped; a line per
// table says what became of the rest, as lgdb merge does.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "lgdb.h"
#include "sql_commands.h"
#include "sql_session.h"

namespace lgdb {

namespace {

std::string quoted(const std::string &name) {
    char *q = sqlite3_mprintf("\"%w\"", name.c_str());
    std::string out = q;
    sqlite3_free(q);
    return out;
}

struct Tally {
    long added = 0, present = 0, conflicts = 0, refused = 0;
};

// One table's INSERT of the named columns.
class Inserter {
  public:
    Inserter(const SqlSession &session, const std::string &table) : session_(session), table_(table) {}
    ~Inserter() { sqlite3_finalize(insert_); }

    // Checks that every name is a field of the table: true, or false with
    // the reason printed.
    bool prepare(const std::vector<std::string> &names, const std::string &source) {
        const auto columns = session_.columns(table_);
        std::vector<std::string> fields;
        for (const auto &c : columns) fields.push_back(c.first);
        std::string list, marks;
        for (size_t i = 0; i < names.size(); i++) {
            if (std::find(fields.begin(), fields.end(), names[i]) == fields.end()) {
                std::fprintf(stderr, "lgdb: %s: no field %s in table %s%s: nothing imported\n", source.c_str(),
                             names[i].c_str(), table_.c_str(), did_you_mean(names[i], fields).c_str());
                return false;
            }
            list += (i ? ", " : "") + quoted(names[i]);
            marks += i ? ", ?" : "?";
        }
        const std::string sql = "INSERT INTO main." + quoted(table_) + " (" + list + ") VALUES (" + marks + ")";
        if (sqlite3_prepare_v2(session_.handle(), sql.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "lgdb: %s: %s\n", source.c_str(), sqlite3_errmsg(session_.handle()));
            return false;
        }
        return true;
    }
    sqlite3_stmt *statement() const { return insert_; }

    // Adds the row bound to the statement; where says which row it is in
    // a message.
    void add(const std::string &where) {
        const long before = session_.record_count(table_);
        const int rc = sqlite3_step(insert_);
        if (rc == SQLITE_DONE) {
            if (session_.record_count(table_) > before)
                tally.added++;
            else
                tally.present++;
        } else {
            const char *why = sqlite3_errmsg(session_.handle());
            if (std::strstr(why, "conflict with record"))
                tally.conflicts++;
            else
                tally.refused++;
            std::fprintf(stderr, "lgdb: %s: %s\n", where.c_str(), why);
        }
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
    }

    void report() const {
        std::printf("%s: %ld added, %ld already present, %ld in conflict", table_.c_str(), tally.added, tally.present,
                    tally.conflicts);
        if (tally.refused) std::printf(", %ld refused", tally.refused);
        std::printf("\n");
    }

    Tally tally;

  private:
    const SqlSession &session_;
    std::string table_;
    sqlite3_stmt *insert_ = nullptr;
};

// Reads one CSV record (RFC 4180: quoted fields may hold commas, quotes
// doubled and line ends) from f into fields: false at the end of input.
// *lines counts the lines read.
bool read_csv_record(FILE *f, std::vector<std::string> *fields, long *lines) {
    fields->clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    (*lines)++;
    std::string field;
    bool quoted = false, was_quoted = false;
    for (;; c = std::fgetc(f)) {
        if (c == EOF) break;
        if (quoted) {
            if (c == '"') {
                const int next = std::fgetc(f);
                if (next == '"') {
                    field += '"';
                } else {
                    quoted = false;
                    std::ungetc(next, f);
                }
            } else {
                if (c == '\n') (*lines)++;
                field += static_cast<char>(c);
            }
        } else if (c == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (c == ',') {
            fields->push_back(field);
            field.clear();
            was_quoted = false;
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += static_cast<char>(c);
        }
    }
    fields->push_back(field);
    return true;
}

int import_csv(const std::string &target, const std::string &file) {
    std::string database, table;
    if (split_table_name(target.c_str(), database, table) != 0) {
        print_messages(stderr);
        return kBadData;
    }
    FILE *f = std::fopen(file.c_str(), "r");
    if (!f) {
        std::perror(("lgdb: " + file).c_str());
        return kBadData;
    }
    SqlSession session;
    if (!session.open(database, true)) {
        std::fclose(f);
        return kBadData;
    }
    if (session.columns(table).empty()) {
        std::fprintf(stderr, "lgdb: no table %s in database %s\n", table.c_str(), database.c_str());
        std::fclose(f);
        return kBadData;
    }
    std::vector<std::string> header, row;
    long lines = 0;
    if (!read_csv_record(f, &header, &lines)) {
        std::fprintf(stderr, "lgdb: %s is empty: a header row of field names comes first\n", file.c_str());
        std::fclose(f);
        return kBadData;
    }
    Inserter inserter(session, table);
    if (!inserter.prepare(header, file)) {
        std::fclose(f);
        return kBadData;
    }
    note_no_locking(session.table(table), database);
    for (long first = lines + 1; read_csv_record(f, &row, &lines); first = lines + 1) {
        const std::string where = file + " line " + std::to_string(first);
        if (row.size() == 1 && row[0].empty()) continue;  // a blank line
        if (row.size() != header.size()) {
            std::fprintf(stderr, "lgdb: %s: %zu values for %zu fields\n", where.c_str(), row.size(), header.size());
            inserter.tally.refused++;
            continue;
        }
        // An empty value is a null, as lgdb show's csv writes one.
        for (size_t i = 0; i < row.size(); i++)
            if (row[i].empty())
                sqlite3_bind_null(inserter.statement(), static_cast<int>(i + 1));
            else
                sqlite3_bind_text(inserter.statement(), static_cast<int>(i + 1), row[i].c_str(),
                                  static_cast<int>(row[i].size()), SQLITE_TRANSIENT);
        inserter.add(where);
    }
    std::fclose(f);
    inserter.report();
    std::fflush(stdout);
    return inserter.tally.conflicts + inserter.tally.refused > 0 ? kBadData : kOk;
}

int import_sqlite(const std::string &database, const std::string &file) {
    sqlite3 *source = nullptr;
    if (sqlite3_open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lgdb: cannot open %s: %s\n", file.c_str(), sqlite3_errmsg(source));
        sqlite3_close(source);
        return kBadData;
    }
    SqlSession session;
    if (!session.open(database, true)) {
        sqlite3_close(source);
        return kBadData;
    }
    std::vector<std::string> tables;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(source, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);

    // Every table and column is checked before the first record is added.
    std::vector<std::unique_ptr<Inserter>> inserters;
    std::vector<std::string> names_of, selects;
    for (const std::string &t : tables) {
        if (session.columns(t).empty()) {
            std::fprintf(stderr, "lgdb: %s: table %s is no table of database %s: left out\n", file.c_str(),
                         t.c_str(), database.c_str());
            continue;
        }
        std::vector<std::string> names;
        char *sql = sqlite3_mprintf("SELECT name FROM pragma_table_info(%Q)", t.c_str());
        sqlite3_prepare_v2(source, sql, -1, &s, nullptr);
        sqlite3_free(sql);
        while (s && sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        auto inserter = std::make_unique<Inserter>(session, t);
        if (!inserter->prepare(names, file + " table " + t)) {
            sqlite3_close(source);
            return kBadData;
        }
        std::string select = "SELECT ";
        for (size_t i = 0; i < names.size(); i++) select += (i ? ", " : "") + quoted(names[i]);
        selects.push_back(select + " FROM " + quoted(t) + " ORDER BY rowid");
        names_of.push_back(t);
        inserters.push_back(std::move(inserter));
    }
    if (!inserters.empty()) note_no_locking(session.table(names_of[0]), database);
    long bad = 0;
    for (size_t i = 0; i < inserters.size(); i++) {
        Inserter &inserter = *inserters[i];
        if (sqlite3_prepare_v2(source, selects[i].c_str(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "lgdb: %s: %s\n", file.c_str(), sqlite3_errmsg(source));
            sqlite3_close(source);
            return kBadData;
        }
        const int n = sqlite3_column_count(s);
        for (long row = 1; sqlite3_step(s) == SQLITE_ROW; row++) {
            for (int c = 0; c < n; c++) sqlite3_bind_value(inserter.statement(), c + 1, sqlite3_column_value(s, c));
            inserter.add(file + " table " + names_of[i] + " row " + std::to_string(row));
        }
        sqlite3_finalize(s);
        inserter.report();
        bad += inserter.tally.conflicts + inserter.tally.refused;
    }
    std::fflush(stdout);
    sqlite3_close(source);
    return bad > 0 ? kBadData : kOk;
}

// Whether file begins as a SQLite database does.
bool is_sqlite_file(const std::string &file) {
    FILE *f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    char head[16] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, "SQLite format 3", 16) == 0;
}

}  // namespace

int cmd_import(const Args &args) {
    const std::string &file = args.positional[1];
    if (is_sqlite_file(file)) return import_sqlite(args.positional[0], file);
    return import_csv(args.positional[0], file);
}

}  // namespace lgdb
