// The schema parser: recursive descent over the scanner's tokens, with the
// actions that build attributes and relations and hand them to the schema,
// and recovery at the next ";" so that one pass names every bad statement.
#include <cstdlib>
#include <string>
#include <vector>

#include "p_host.h"
#include "schema/p_schema.h"

namespace lg_schema {
namespace {

// Gives -1 for a keyword that is not a field type. attribute_clause relies on that to tell a type
// clause such as String or Real from the clauses that set a text.
int type_of(Keyword k) {
    switch (k) {
    case kw_Real: return dbREAL;
    case kw_String: return dbSTRING;
    case kw_Integer: return dbINTEGER;
    case kw_Time: return dbTIME;
    case kw_YearDay: return dbYEARDAY;
    case kw_Bfloat: return dbBFLOAT;
    case kw_Bdouble: return dbBDOUBLE;
    case kw_Bshort: return dbBSHORT;
    case kw_Bint: return dbBINT;
    case kw_Dbptr: return dbDBPTR;
    default: return -1;
    }
}

// Releases the old text first, so a clause repeated within one statement leaves only its last
// value. The copy goes through c_str(), so a value holding a NUL is cut there.
void set_text(char *&member, const std::string &value) {
    db_free_text(member);
    member = lg_strdup(value.c_str(), "schema text");
}

void free_text_entry(void *p) { std::free(p); }

// db_empty_keys is a shared list and must not be freed, hence the comparison. Afterwards keys
// points at that list again, not at freed memory, so the relation stays fit for dbfree_relation.
void free_keys(Tbl *&keys) {
    if (keys && keys != db_empty_keys) freetbl(keys, free_text_entry);
    keys = db_empty_keys;
}

// Parses with one token of lookahead: run() calls statement() until the input ends, and each
// statement loops over its clauses up to ";". The attribute, relation or Like name being built
// hangs on s_, not on a local, so that drop_partial() can release it from whichever depth a clause
// failed at. At ";" the statement clears those pointers before it hands the objects to the schema,
// so each object has one owner at a time.
class Parser {
  public:
    explicit Parser(CompilerState &s) : s_(s) {}

    // A result of 0 means only that the parse reached the end; statements refused or recovered
    // from are told by the errors DB_error counted. The result is 1 when the stack limit is
    // passed, when the input ends before a bad statement's ";", or when there was no statement at
    // all.
    int run() {
        Level top(*this);
        if (!top.ok) return 1;
        long statements = 0;
        while (peek().kind != TokenKind::End) {
            if (!statement()) {
                if (overflow_) {
                    drop_partial();
                    return 1;
                }
                // A recovered statement still falls through to the count below, so a text whose
                // only statement is bad gets one syntax error, not a second one for being empty.
                if (!recover()) return 1;
            }
            statements++;
        }
        if (statements == 0) {
            DB_error(const_cast<char *>("syntax error"));
            return 1;
        }
        return 0;
    }

  private:
    // One level of the parser's stack; past the limit the parse stops.
    struct Level {
        Parser &p;
        bool ok;
        // The count rises even when the limit is passed, because the destructor lowers it in
        // either case. run() holds level 1, a statement 2, a clause 3 and a name list 4, so with a
        // limit of 3 a Fields clause fails inside list(). overflow_ keeps the message to one and
        // tells run() to stop rather than recover.
        explicit Level(Parser &parser) : p(parser) {
            ok = ++p.depth_ <= p.s_.stack_limit;
            if (!ok && !p.overflow_) {
                p.overflow_ = true;
                DB_error(const_cast<char *>("yacc stack overflow"));
            }
        }
        ~Level() { --p.depth_; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;
    };

    CompilerState &s_;
    Token look_;
    bool have_ = false;
    int depth_ = 0;
    bool overflow_ = false;

    // The reference is to look_, which take() moves from and the next scan overwrites. Callers
    // copy the keyword or test the character before they take the token.
    const Token &peek() {
        if (!have_) {
            look_ = scan_token(s_);
            have_ = true;
        }
        return look_;
    }
    Token take() {
        peek();
        have_ = false;
        return std::move(look_);
    }
    bool is_char(int c) {
        const Token &t = peek();
        return t.kind == TokenKind::Char && t.c == c;
    }
    bool is_keyword(Keyword k) {
        const Token &t = peek();
        return t.kind == TokenKind::Keyword && t.keyword == k;
    }
    bool accept_char(int c) {
        if (!is_char(c)) return false;
        take();
        return true;
    }
    // On a mismatch nothing is consumed, so the offending token is still the lookahead when
    // recover() reports it.
    bool string(std::string &out) {
        if (peek().kind != TokenKind::String) return false;
        out = take().value;
        return true;
    }
    // "(" text ")"
    bool paren_text(std::string &out) { return accept_char('(') && string(out) && accept_char(')'); }

    // "(" name... ")", at least one name: a new list of new texts.
    bool list(Tbl *&out) {
        Level lv(*this);
        if (!lv.ok || !accept_char('(')) return false;
        // Names gather in a vector, and the Tbl is made only once ")" has been seen. A list that
        // breaks off therefore leaks nothing and leaves the caller's pointer untouched.
        std::vector<std::string> names;
        std::string name;
        if (!string(name)) return false;
        names.push_back(name);
        while (!is_char(')')) {
            if (!string(name)) return false;
            names.push_back(name);
        }
        take();
        out = newtbl(static_cast<long>(names.size()));
        for (const std::string &n : names) pushtbl(out, lg_strdup(n.c_str(), "schema list"));
        return true;
    }

    void start_statement(Statement kind, const std::string &name) {
        s_.statement = kind;
        s_.statement_name = name.substr(0, 199);
    }

    // A name that can't name a relation or attribute: said at its
    // statement's line, and the statement is then not added.
    bool name_refused(const char *kind, const std::string &name) {
        // The NUL test has to come first: db_name_fault reads a C string and would judge only the
        // part before the NUL, passing a name such as "ab", NUL, "/c" as plain "ab".
        const char *fault = name.find('\0') != std::string::npos ? "holds a control character"
                                                                   : db_name_fault(name.c_str());
        if (!fault) return false;
        const std::string message = std::string(kind) + " name " + fault +
                                    (std::string(kind) == "relation"
                                         ? ": its table's file is named after it and must stay in the database's "
                                           "directories"
                                         : "");
        DB_error(const_cast<char *>(message.c_str()));
        return true;
    }

    void drop_partial() {
        if (s_.attribute) dbfree_attribute(s_.attribute);
        if (s_.relation) dbfree_relation(s_.relation);
        std::free(s_.like_name);
        // Cleared so that a later syntax error in the same text cannot free these objects again.
        s_.attribute = nullptr;
        s_.relation = nullptr;
        s_.like_name = nullptr;
    }

    // After a syntax error at the lookahead: skip through the next ";".
    // False when the input ends first.
    bool recover() {
        // Reported before any token is skipped, since DB_error names the token and place under
        // way.
        DB_error(const_cast<char *>("syntax error"));
        drop_partial();
        for (;;) {
            const Token &t = peek();
            if (t.kind == TokenKind::End) return false;
            bool semicolon = t.kind == TokenKind::Char && t.c == ';';
            take();
            if (semicolon) return true;
        }
    }

    // A statement; false at a syntax error (the lookahead is the culprit)
    // or when the stack limit was passed.
    bool statement() {
        Level lv(*this);
        if (!lv.ok) return false;
        if (is_keyword(kw_Schema)) return schema_statement();
        if (is_keyword(kw_Attribute)) return attribute_statement();
        if (is_keyword(kw_Relation)) return relation_statement();
        return false;
    }

    // Each clause is written straight into the schema, so a syntax error further on does not undo
    // the name or texts already set. Unlike the other two statements, this one may have no
    // clauses: "Schema x;" is accepted.
    bool schema_statement() {
        take();
        std::string name;
        if (!string(name)) return false;
        Schema *schema = s_.schema;
        set_text(schema->name, name);
        start_statement(Statement::Schema, name);
        for (;;) {
            if (accept_char(';')) return true;
            // Opened anew on each pass and closed at its end, so the number of clauses does not
            // add to the depth.
            Level lv(*this);
            if (!lv.ok) return false;
            std::string v;
            if (is_keyword(kw_Description)) {
                take();
                if (!paren_text(v)) return false;
                set_text(schema->desc, v);
            } else if (is_keyword(kw_Detail)) {
                take();
                if (!string(v)) return false;
                set_text(schema->detail, v);
            } else if (is_keyword(kw_Timedate)) {
                take();
                if (!string(v)) return false;
                set_text(schema->timedate, v);
            } else {
                return false;
            }
        }
    }

    bool attribute_statement() {
        take();
        std::string name;
        if (!string(name)) return false;
        s_.attribute = new_attribute();
        s_.attribute->name = lg_strdup(name.c_str(), "attribute name");
        start_statement(Statement::Attribute, name);
        // A refused name does not stop the parse: the clauses are still read, so their own errors
        // are reported too, and the attribute is dropped at ";".
        const bool refused = name_refused("attribute", name);
        for (long clauses = 0;; clauses++) {
            if (is_char(';')) {
                // The ";" is left as the lookahead, so for "Attribute x ;" recover() skips just
                // that token and the next statement is parsed normally.
                if (clauses == 0) return false;
                take();
                Attribute *a = s_.attribute;
                s_.attribute = nullptr;
                // A format too wide is refused with the attribute.
                if (refused || !format_width_allowed(a->fmt, a->size))
                    dbfree_attribute(a);
                else if (dbadd_attribute(s_.schema, a) != 0)
                    DB_error(const_cast<char *>("bad attribute"));
                return true;
            }
            if (!attribute_clause()) return false;
        }
    }

    bool attribute_clause() {
        Level lv(*this);
        if (!lv.ok) return false;
        Attribute *a = s_.attribute;
        const Token &t = peek();
        if (t.kind != TokenKind::Keyword) return false;
        Keyword k = t.keyword;
        int type = type_of(k);
        std::string v;
        if (type >= 0) {
            take();
            if (!accept_char('(') || peek().kind != TokenKind::Number) return false;
            // s_.token_text still holds these digits for the message below. Testing for ")" first
            // would scan another token and replace them.
            int size = take().number;
            // Refused, the width is kept small: the statement fails all the same.
            if (!field_width_allowed(s_.token_text, size)) size = dbMAX_FIELD_WIDTH;
            if (!accept_char(')')) return false;
            a->type = type;
            a->size = size;
            return true;
        }
        // These five clauses share the form "(" text ")" and differ only in the member they set;
        // Detail takes its text without parentheses and returns from within the switch.
        char **member = nullptr;
        switch (k) {
        case kw_Units: member = &a->units; break;
        case kw_Null: member = &a->null; break;
        case kw_Format: member = &a->fmt; break;
        case kw_Range: member = &a->range; break;
        case kw_Description: member = &a->desc; break;
        case kw_Detail:
            take();
            if (!string(v)) return false;
            set_text(a->detail, v);
            return true;
        default: return false;
        }
        take();
        if (!paren_text(v)) return false;
        set_text(*member, v);
        return true;
    }

    bool relation_statement() {
        take();
        std::string name;
        if (!string(name)) return false;
        s_.relation = new_relation();
        s_.relation->name = lg_strdup(name.c_str(), "relation name");
        start_statement(Statement::Relation, name);
        const bool refused = name_refused("relation", name);
        for (long clauses = 0;; clauses++) {
            if (is_char(';')) {
                if (clauses == 0) return false;
                take();
                Relation *r = s_.relation;
                char *like = s_.like_name;
                s_.relation = nullptr;
                s_.like_name = nullptr;
                // Only a refused relation is released here, along with its Like name. Both add
                // calls take the relation whatever they return, and dbadd_like_relation releases
                // the Like name as well.
                if (refused) {
                    std::free(like);
                    dbfree_relation(r);
                } else if (like) {
                    if (dbadd_like_relation(s_.schema, r, like) != 0) DB_error(const_cast<char *>("bad Like relation"));
                } else if (dbadd_relation(s_.schema, r) != 0) {
                    DB_error(const_cast<char *>("bad relation"));
                }
                return true;
            }
            if (!relation_clause()) return false;
        }
    }

    bool relation_clause() {
        Level lv(*this);
        if (!lv.ok) return false;
        Relation *r = s_.relation;
        const Token &t = peek();
        if (t.kind != TokenKind::Keyword) return false;
        Keyword k = t.keyword;
        std::string v;
        Tbl *names = nullptr;
        switch (k) {
        case kw_Like:
            take();
            if (!string(v)) return false;
            std::free(s_.like_name);
            s_.like_name = lg_strdup(v.c_str(), "Like name");
            return true;
        case kw_Fields:
            take();
            if (!list(names)) return false;
            // The old list goes only after the new one has parsed in full, so a failed list()
            // leaves the relation whole for drop_partial().
            freetbl(r->fieldlist, free_text_entry);
            r->fieldlist = names;
            return true;
        case kw_Primary:
        case kw_Alternate:
        case kw_Foreign: {
            take();
            if (!list(names)) return false;
            // A reference to the chosen member, so that free_keys and the assignment below change
            // the relation itself and not a copy of the pointer.
            Tbl *&keys = k == kw_Primary ? r->primary_keys : k == kw_Alternate ? r->alternate_keys : r->foreign_keys;
            free_keys(keys);
            keys = names;
            return true;
        }
        case kw_Separator: {
            take();
            std::string b;
            if (!accept_char('(') || !string(v)) return false;
            // With one text only the field separator changes and recsep keeps its value; with two,
            // both are set. Just the first character of each counts, so ("ab" "cd") gives 'a' and
            // 'c', and an empty text gives 0.
            if (accept_char(')')) {
                r->fldsep = v.empty() ? 0 : v[0];
                return true;
            }
            if (!string(b) || !accept_char(')')) return false;
            r->fldsep = v.empty() ? 0 : v[0];
            r->recsep = b.empty() ? 0 : b[0];
            return true;
        }
        case kw_Defines:
            take();
            if (!string(v)) return false;
            set_text(r->unique_name, v);
            return true;
        case kw_Transient:
            take();
            r->transient = 1;
            return true;
        case kw_Description:
            take();
            if (!paren_text(v)) return false;
            set_text(r->desc, v);
            return true;
        case kw_Detail:
            take();
            if (!string(v)) return false;
            set_text(r->detail, v);
            return true;
        default: return false;
        }
    }
};

}  // namespace

// Whatever the result, every object this parse built has been handed on or released by the time it
// returns, so s keeps no half-built statement from it.
int parse_schema_text(CompilerState &s) {
    Parser p(s);
    return p.run();
}

}  // namespace lg_schema
