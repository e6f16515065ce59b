// dbfind: the next record of a table, forward or backward, that an
// expression holds true for or whose text a regular expression finds; a
// view's records are searched as the records of its constituents laid end
// to end.  A hook keeps the compiled search and the record buffer.
#include <regex.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "expr/regex_bound.h"
#include "keys/p_sort.h"

namespace {

using namespace lg_keys;

struct FindHook {
    long is_view = 0;
    std::string string;                  // the search text
    Dbptr table{};                       // what it was compiled for
    std::vector<char> record;            // size + 1 bytes
    long size = 0;                       // record size, or the constituents' sum
    std::vector<std::string> tables;     // a view's constituents
    std::vector<long> disp;              // each one's offset in record
    bool re = false;                     // a regular expression, else an expression
    Expression *prog = nullptr;
    regex_t regex_prog{};
    bool compiled = false;
};

void free_FindHook(void *p) {
    auto *fh = static_cast<FindHook *>(p);
    if (fh->compiled) {
        if (fh->re) regfree(&fh->regex_prog);
        else dbex_free(fh->prog);
    }
    delete fh;
}

// The text searched and how; false (with the reason registered) when it
// does not compile.
bool compile(Dbptr db, FindHook *fh) {
    const char *text = fh->string.c_str();
    const char *re = nullptr;
    if (text[0] == '/') {
        re = text + 1;
    } else {
        Dbptr table = db;
        table.field = dbALL;
        if (dbstrtype(table, const_cast<char *>(text)) != strEXPR) re = text;
    }
    if (!re) {
        Dbptr table = db;
        table.field = dbALL;
        table.record = 0;
        if (dbex_compile(table, const_cast<char *>(text), &fh->prog, dbBOOLEAN) == dbINVALID) return false;
        fh->re = false;
    } else {
        std::string too_costly;
        if (!lg_expr::regex_within_bound(re, &too_costly)) {
            elog_log(0, "'%s' failed to compile: %s", re, too_costly.c_str());
            return false;
        }
        const int status = regcomp(&fh->regex_prog, re, REG_EXTENDED | REG_NOSUB);
        if (status != 0) {
            char why[257];
            regerror(status, &fh->regex_prog, why, sizeof why);
            elog_log(0, "'%s' failed to compile: %s", re, why);
            return false;
        }
        fh->re = true;
    }
    fh->compiled = true;
    return true;
}

FindHook *make_hook(Dbptr db, const char *string) {
    auto *fh = new FindHook;
    fh->string = string;
    fh->table = Dbptr{db.database, db.table, dbALL, dbALL};
    dbquery(fh->table, dbTABLE_IS_VIEW, &fh->is_view);
    if (!fh->is_view) {
        fh->size = dbquery(fh->table, dbRECORD_SIZE, nullptr);
        if (fh->size < 0) fh->size = 0;
    } else {
        Tbl *tables = nullptr;
        dbquery(fh->table, dbVIEW_TABLES, &tables);
        for (long i = 0; i < maxtbl(tables); i++) {
            char *name = static_cast<char *>(gettbl(tables, i));
            Dbptr t = dblookup(fh->table, nullptr, name, nullptr, nullptr);
            long size = t.table >= 0 ? dbquery(t, dbRECORD_SIZE, nullptr) : 0;
            fh->tables.emplace_back(name);
            fh->disp.push_back(fh->size);
            fh->size += size > 0 ? size : 0;
        }
    }
    fh->record.assign(static_cast<size_t>(fh->size) + 1, '\0');
    return fh;
}

// The text of record db as the regular expression sees it.
const char *record_text(Dbptr db, FindHook *fh) {
    char *buf = fh->record.data();
    if (!fh->is_view) {
        if (dbget(db, buf) != 0) buf[0] = '\0';
        return buf;
    }
    std::memset(buf, 0, fh->record.size());
    for (size_t i = 0; i < fh->tables.size(); i++) {
        Dbptr base{};
        if (dbgetv(db, nullptr, fh->tables[i].c_str(), &base, nullptr) != 0) continue;
        base.field = dbALL;
        char *at = buf + fh->disp[i];
        if (dbget(base, at) != 0) *at = '\0';
        // dbget terminated it; the next constituent follows without a gap.
        const size_t len = std::strlen(at);
        if (i + 1 < fh->tables.size() && at + len < buf + fh->disp[i + 1])
            std::memset(at + len, ' ', static_cast<size_t>(buf + fh->disp[i + 1] - (at + len)));
    }
    return buf;
}

}  // namespace

extern "C" {

long dbfind(Dbptr db, char *string, int flags, Hook **hookp) {
    if (!string) string = const_cast<char *>("");
    Hook *private_hook = nullptr;
    if (!hookp) hookp = &private_hook;
    if (Hook *hook = *hookp) {
        auto *fh = hook->magic == HOOK_MAGIC && hook->type == kFindHook ? static_cast<FindHook *>(hook->p) : nullptr;
        if (!fh || fh->string != string || fh->table.database != db.database || fh->table.table != db.table)
            free_hook(hookp);
    }
    if (!*hookp) {
        FindHook *fh = make_hook(db, string);
        *hookp = new_hook(free_FindHook);
        (*hookp)->type = kFindHook;
        (*hookp)->p = fh;
    }
    auto *fh = static_cast<FindHook *>((*hookp)->p);
    long result = -1;
    if (fh->compiled || compile(db, fh)) {
        Dbptr table{db.database, db.table, dbALL, dbALL};
        const long n = dbquery(table, dbRECORD_COUNT, nullptr);
        long start = db.record < 0 ? -1 : (db.record > n ? n : db.record);
        const long step = flags & 1 ? -1 : 1;
        result = step > 0 ? -2 : -3;
        Dbptr record = table;
        for (record.record = start + step; record.record >= 0 && record.record < n; record.record += step) {
            if (fh->re) {
                if (regexec(&fh->regex_prog, record_text(record, fh), 0, nullptr, 0) == 0) {
                    result = record.record;
                    break;
                }
                continue;
            }
            long truth = 0;
            if (dbex_eval(record, fh->prog, 0, &truth) == dbINVALID) {
                result = -1;
                break;
            }
            if (truth) {
                result = record.record;
                break;
            }
        }
    }
    if (private_hook) free_hook(&private_hook);
    return result;
}

}  // extern "C"
