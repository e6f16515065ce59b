// Conditions applied before joining (contract in early_subset.h).  The
// expression is read by a scanner that cuts it where the library's does:
// names with their dots, quoted texts, time constants between
// underscores, the pattern after =~ and !~; the split is made at the &&
// outside every parenthesis, which binds tighter than || and ?: alone.
#include "early_subset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "lgdb.h"

namespace lgdb {

namespace {

enum class Tok { name, number, time, text, pattern, null, and_, or_, compare, question, assign, colon, open, close,
                 comma, minus, other };

struct Token {
    Tok tok;
    size_t begin, end;  // in the text
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }
bool is_time_char(int c) {
    return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/' || c == ':' || is_digit(c) ||
           is_letter(c);
}

// The tokens of text: false at what makes a split unsafe (see
// split_conjuncts) or what the plan does not read through.
bool scan(const std::string &text, std::vector<Token> *tokens) {
    const size_t n = text.size();
    auto at = [&](size_t i) { return i < n ? static_cast<unsigned char>(text[i]) : -1; };
    bool after_match = false;
    size_t i = 0;
    auto push = [&](Tok tok, size_t length) {
        tokens->push_back({tok, i, i + length});
        i += length;
    };
    while (i < n) {
        const int c = at(i);
        switch (c) {
        case ' ':
        case '\t':
            i++;
            continue;
        case '\n':
        case '#':
        case '@':
        case '[':
            return false;
        case '_': {
            size_t k = 1;
            while (is_time_char(at(i + k))) k++;
            if (at(i + k) == '_') push(Tok::time, k + 1);
            else push(Tok::other, 1);
            continue;
        }
        case '|':
            push(at(i + 1) == '|' ? Tok::or_ : Tok::other, at(i + 1) == '|' ? 2 : 1);
            continue;
        case '&':
            push(at(i + 1) == '&' ? Tok::and_ : Tok::other, at(i + 1) == '&' ? 2 : 1);
            continue;
        case '=':
        case '!':
            if (at(i + 1) == '=') {
                push(Tok::compare, 2);
            } else if (at(i + 1) == '~') {
                after_match = true;
                push(Tok::other, 2);
            } else {
                push(Tok::other, 1);
            }
            continue;
        case '<':
        case '>':
            if (at(i + 1) == c) push(Tok::other, 2);  // a shift
            else push(Tok::compare, at(i + 1) == '=' ? 2 : 1);
            continue;
        case '?':
            push(Tok::question, 1);
            continue;
        case ':':
            push(at(i + 1) == '=' ? Tok::assign : Tok::colon, at(i + 1) == '=' ? 2 : 1);
            continue;
        case '(':
            push(Tok::open, 1);
            continue;
        case ')':
            push(Tok::close, 1);
            continue;
        case ',':
            push(Tok::comma, 1);
            continue;
        case '-':
            push(Tok::minus, 1);
            continue;
        case '/':
            if (!after_match) {
                push(Tok::other, 1);
                continue;
            }
            {
                // To the next slash not after a backslash, as the scanner reads it.
                after_match = false;
                size_t k = 1;
                while (i + k < n && text[i + k] != '/') k += text[i + k] == '\\' ? 2 : 1;
                push(Tok::pattern, std::min(k + 1, n - i));
            }
            continue;
        case '\'':
        case '"': {
            size_t k = 1;
            while (i + k < n && at(i + k) != c && at(i + k) != 255) k++;
            push(Tok::text, std::min(k + 1, n - i));
            continue;
        }
        default:
            break;
        }
        if (is_digit(c) || c == '.') {
            size_t len = 0;
            while (is_digit(at(i + len))) len++;
            if (at(i + len) == '.') {
                size_t fraction = 0;
                while (is_digit(at(i + len + 1 + fraction))) fraction++;
                if (len + fraction == 0) {
                    push(Tok::other, 1);  // concatenation
                    continue;
                }
                len += 1 + fraction;
            }
            if (at(i + len) == 'e' || at(i + len) == 'E') {
                size_t k = len + 1;
                if (at(i + k) == '+' || at(i + k) == '-') k++;
                size_t exponent = 0;
                while (is_digit(at(i + k + exponent))) exponent++;
                if (exponent > 0) len = k + exponent;
            }
            push(Tok::number, len);
            continue;
        }
        if (is_letter(c)) {
            size_t k = 1;
            while (is_name_char(at(i + k))) k++;
            push(text.compare(i, k, "NULL") == 0 && k == 4 ? Tok::null : Tok::name, k);
            continue;
        }
        push(Tok::other, 1);
    }
    return true;
}

// The number of arguments of the call whose "(" is tokens[open] (before
// tokens[last]), -1 when it is not closed.
int arguments(const std::vector<Token> &tokens, size_t open, size_t last) {
    int depth = 0, commas = 0;
    for (size_t i = open; i < last; i++) {
        if (tokens[i].tok == Tok::open) depth++;
        if (tokens[i].tok == Tok::close && --depth == 0) return i == open + 1 ? 0 : commas + 1;
        if (tokens[i].tok == Tok::comma && depth == 1) commas++;
    }
    return -1;
}

Conjunct conjunct_of(const std::string &text, const std::vector<Token> &tokens, size_t first, size_t last) {
    Conjunct c;
    c.text = text.substr(tokens[first].begin, tokens[last - 1].end - tokens[first].begin);
    c.plain_comparisons = true;
    for (size_t i = first; i < last; i++) {
        const Token &t = tokens[i];
        const std::string word = text.substr(t.begin, t.end - t.begin);
        switch (t.tok) {
        case Tok::name:
            if (i + 1 < last && tokens[i + 1].tok == Tok::open) {
                c.calls.emplace_back(word, arguments(tokens, i + 1, last));
                c.plain_comparisons = false;
            } else {
                c.fields.push_back(word);
            }
            break;
        case Tok::minus: {
            // Only the sign of a number, not a difference.
            const bool sign = i + 1 < last && tokens[i + 1].tok == Tok::number &&
                              (i == first || (tokens[i - 1].tok != Tok::name && tokens[i - 1].tok != Tok::number &&
                                              tokens[i - 1].tok != Tok::time && tokens[i - 1].tok != Tok::close));
            if (!sign) c.plain_comparisons = false;
            break;
        }
        case Tok::number:
        case Tok::time:
        case Tok::null:
        case Tok::and_:
        case Tok::or_:
        case Tok::compare:
        case Tok::open:
        case Tok::close:
            break;
        default:
            c.plain_comparisons = false;
        }
    }
    return c;
}

// The functions of a record's own values: none reads another record, the
// view, the record's number or place, a file, the clock, or a field it
// is not handed.  min and max are these with two arguments only.
bool pure_call(const std::string &name, int args) {
    static const std::set<std::string> pure = {
        "distance", "azimuth", "latitude", "longitude", "deg2km", "km2deg", "grn", "grname", "gregion",
        "srn", "srname", "sregion", "abs", "ceil", "floor", "int", "sqrt", "exp", "log", "log10", "sign",
        "nan", "cos", "sin", "tan", "atan", "ptime", "pphasetime", "pphase_slowness", "stime", "sphasetime",
        "sphase_slowness", "phasetime", "phase_slowness", "epoch", "date2e", "yearday", "str2epoch", "strtime",
        "strdate", "strydtime", "strtdelta", "epoch2str", "strlen", "substr", "patsub", "dirname", "basename",
        "concatpaths"};
    if (name == "min" || name == "max") return args == 2;
    return pure.count(name) > 0;
}

// The functions of one record that read more of it than they are handed
// (the arrival functions read origin's and site's fields), or the place of
// its table's file, a file or the clock: they stay after the joins, where
// they see the rows they would have seen.
bool record_call(const std::string &name) {
    static const std::set<std::string> of_record = {"null", "extfile", "abspath", "is_present", "now",
                                                    "arrival", "parrival", "sarrival", "phase_arrival"};
    return of_record.count(name) > 0;
}

std::vector<std::string> strings_of(Tbl *list) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(list); i++) out.push_back(static_cast<char *>(gettbl(list, i)));
    return out;
}

bool is_view(Dbptr db) {
    db.field = db.record = dbALL;
    long view = 0;
    return dbquery(db, dbTABLE_IS_VIEW, &view) == 0 && view;
}

// The base tables of an operand.
std::vector<std::string> tables_of(Dbptr db) {
    db.field = db.record = dbALL;
    if (is_view(db)) {
        Tbl *tables = nullptr;
        if (dbquery(db, dbVIEW_TABLES, &tables) != 0) return {};
        return strings_of(tables);
    }
    char *name = nullptr;
    if (dbquery(db, dbTABLE_NAME, &name) != 0 || !name) return {};
    return {name};
}

bool numeric(long type) { return type == dbINTEGER || type == dbREAL || type == dbTIME || type == dbYEARDAY; }

// What the plan knows of the operands' tables.
struct Tables {
    std::map<std::string, size_t> operand;                    // table -> the operand holding it
    std::map<std::string, std::map<std::string, long>> fields;  // table -> field -> type
    bool ok = true;

    explicit Tables(const std::vector<Dbptr> &operands) {
        for (size_t i = 0; i < operands.size() && ok; i++) {
            const std::vector<std::string> names = tables_of(operands[i]);
            ok = !names.empty();
            for (const std::string &table : names) {
                Dbptr t = dblookup(operands[i], nullptr, const_cast<char *>(table.c_str()), nullptr, nullptr);
                t.field = t.record = dbALL;
                Tbl *list = nullptr;
                if (!operand.emplace(table, i).second || t.table < 0 || is_view(t) ||
                    dbquery(t, dbTABLE_FIELDS, &list) != 0) {
                    ok = false;  // a table in two operands: its names would not tell which
                    break;
                }
                for (const std::string &field : strings_of(list)) {
                    Dbptr f = dblookup(t, nullptr, nullptr, const_cast<char *>(field.c_str()), nullptr);
                    // The type is the answer itself.
                    long type = 0;
                    if (f.field < 0 || dbquery(f, dbFIELD_TYPE, &type) < 0) type = 0;
                    fields[table][field] = type;
                }
            }
        }
    }

    // The tables a field name can mean: one for TABLE.FIELD or a name one
    // table holds, several for a shared name, none for no field.
    std::vector<std::string> meaning(const std::string &name, std::vector<long> *types) const {
        std::vector<std::string> out;
        const size_t dot = name.find('.');
        for (const auto &[table, its] : fields) {
            const std::string field = dot == std::string::npos ? name : name.substr(dot + 1);
            if (dot != std::string::npos && name.compare(0, dot, table) != 0) continue;
            const auto found = its.find(field);
            if (found == its.end()) continue;
            out.push_back(table);
            types->push_back(found->second);
        }
        return out;
    }
};

std::string conjunction(const std::vector<std::string> &parts) {
    if (parts.size() == 1) return parts[0];
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "(" : " && (") + p + ")";
    return out;
}

bool same_keys(Dbptr a, Dbptr b) {
    a.field = a.record = b.field = b.record = dbALL;
    for (const int code : {dbPRIMARY_KEY, dbALTERNATE_KEY, dbFOREIGN_KEYS}) {
        Tbl *ka = nullptr, *kb = nullptr;
        if (dbquery(a, code, &ka) != 0 || dbquery(b, code, &kb) != 0) return false;
        if (strings_of(ka) != strings_of(kb)) return false;
    }
    return true;
}

}  // namespace

bool split_conjuncts(const std::string &text, std::vector<Conjunct> *out) {
    out->clear();
    std::vector<Token> tokens;
    if (!scan(text, &tokens) || tokens.empty()) return false;
    std::vector<size_t> ands;  // the && at the top
    bool top_or = false;
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); i++) {
        const Tok tok = tokens[i].tok;
        if (tok == Tok::open) depth++;
        if (tok == Tok::close && --depth < 0) return false;
        if (depth > 0) continue;
        if (tok == Tok::question || tok == Tok::assign || tok == Tok::colon) return false;
        if (tok == Tok::and_) ands.push_back(i);
        if (tok == Tok::or_) top_or = true;
    }
    if (depth != 0) return false;
    // || binds looser than &&: with one at the top the whole text is one
    // operand of it.
    if (top_or) ands.clear();
    ands.push_back(tokens.size());
    size_t first = 0;
    for (const size_t end : ands) {
        if (end == first) return false;  // nothing between two &&
        out->push_back(conjunct_of(text, tokens, first, end));
        first = end + 1;
    }
    return true;
}

bool EarlySubsetPlan::moves_any() const {
    return std::any_of(before.begin(), before.end(), [](const std::string &s) { return !s.empty(); });
}

EarlySubsetPlan plan_early_subsets(const std::vector<Dbptr> &operands, const std::string &where) {
    EarlySubsetPlan plain;
    plain.before.assign(operands.size(), "");
    plain.after = where;
    std::vector<Conjunct> conjuncts;
    if (operands.size() < 2 || !split_conjuncts(where, &conjuncts)) return plain;
    const Tables tables(operands);
    if (!tables.ok) return plain;

    std::vector<std::vector<std::string>> before(operands.size());
    std::vector<std::string> after;
    bool earlier_may_fail = false;
    for (const Conjunct &c : conjuncts) {
        std::set<size_t> read;  // the operands whose fields it reads
        bool movable = !c.fields.empty(), numbers = true;
        for (const std::string &name : c.fields) {
            std::vector<long> types;
            const std::vector<std::string> meant = tables.meaning(name, &types);
            if (meant.empty()) return plain;  // no such field: the plain way says so
            if (meant.size() > 1) movable = false;
            for (const long type : types) numbers = numbers && numeric(type);
            read.insert(tables.operand.at(meant[0]));
        }
        for (const auto &[name, args] : c.calls) {
            // The aggregates and record() read the view the condition is
            // tested on, which has fewer rows once anything moves: then
            // nothing may.
            if (!pure_call(name, args) && !record_call(name)) return plain;
            movable = movable && pure_call(name, args);
        }
        if (movable && read.size() == 1 && !earlier_may_fail) {
            before[*read.begin()].push_back(c.text);
            continue;
        }
        after.push_back(c.text);
        if (!(c.plain_comparisons && numbers)) earlier_may_fail = true;
    }
    EarlySubsetPlan plan;
    for (const std::vector<std::string> &parts : before) plan.before.push_back(parts.empty() ? "" : conjunction(parts));
    if (!plan.moves_any()) return plain;
    plan.after = after.empty() ? "" : conjunction(after);
    return plan;
}

bool early_subsets_enabled() { return std::getenv("LGDB_NO_EARLY_SUBSET") == nullptr; }

bool join_with_early_subsets(const std::vector<Dbptr> &operands, const std::string &where, Dbptr *view,
                             bool only_rows) {
    if (!early_subsets_enabled()) return false;
    const EarlySubsetPlan plan = plan_early_subsets(operands, where);
    if (!plan.moves_any()) return false;
    const int mark = elog_mark();
    std::vector<Dbptr> made;
    auto give_up = [&]() {
        for (auto v = made.rbegin(); v != made.rend(); ++v) dbfree(*v);
        elog_flush(0, mark);
        return false;
    };
    auto subset = [&](Dbptr db, const std::string &condition, Dbptr *kept) {
        Expression *tree = nullptr;
        if (dbex_compile(db, const_cast<char *>(condition.c_str()), &tree, dbBOOLEAN) == dbINVALID) return false;
        dbex_free(tree);
        *kept = dbsubset(db, const_cast<char *>(condition.c_str()), nullptr);
        if (kept->table < 0) return false;
        made.push_back(*kept);
        return true;
    };
    std::vector<Dbptr> ops = operands;
    for (size_t i = 0; i < ops.size(); i++) {
        if (plan.before[i].empty()) continue;
        Dbptr kept;
        // The join infers its keys from its operands' keys: a subset must
        // hold its table's, or the rows could differ.
        if (!subset(ops[i], plan.before[i], &kept) || !same_keys(ops[i], kept)) return give_up();
        ops[i] = kept;
    }
    Dbptr db = ops[0];
    for (size_t i = 1; i < ops.size(); i++) {
        Dbptr joined = dbjoin(db, ops[i], nullptr, nullptr, 0, nullptr, nullptr);
        if (joined.table < 0) return give_up();
        made.push_back(joined);
        db = joined;
    }
    if (!plan.after.empty() && !subset(db, plan.after, &db)) return give_up();
    long rows = 0;
    if (only_rows && (dbquery(db, dbRECORD_COUNT, &rows) < 0 || rows == 0)) return give_up();
    *view = db;
    return true;
}

}  // namespace lgdb
