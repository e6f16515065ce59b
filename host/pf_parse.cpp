// The parameter-file compiler: turns the text of a parameter file into a
// tree of Pf values, or registers the first syntax error with its line.
// The grammar is described in docs/parameter-files.md.
#include <cstring>

#include "p_pf.h"

namespace {

using lg_host::pf_delete;
using lg_host::pf_new;
using lg_host::pf_set;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// A "#" starts a comment only at the start of s or after a blank, so that
// a word such as /db/demo.arrival#3#5 stays whole.  s must begin where a
// blank (or the line's start) was before it.
std::string_view cut_comment(std::string_view s) {
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '#' && (i == 0 || is_blank(s[i - 1]))) return s.substr(0, i);
    }
    return s;
}

enum class Kind { text, literal, tbl, arr, garbage };

struct Opener {
    std::string_view name;
    Kind kind;
};

constexpr Opener kOpeners[] = {
    {"&Literal{", Kind::literal},
    {"&Tbl{", Kind::tbl},
    {"&Arr{", Kind::arr},
};

const char *opener_name(Kind kind) {
    for (const Opener &o : kOpeners) {
        if (o.kind == kind) return o.name.data();
    }
    return "";
}

// The opener that s begins with, if any.
const Opener *opener_at(std::string_view s) {
    for (const Opener &o : kOpeners) {
        if (s.substr(0, o.name.size()) == o.name) return &o;
    }
    return nullptr;
}

// Reads a value: the rest of a line after its key (or a whole entry line of
// a list).  Gives its kind and, for a text, the text; for text after an
// opener, the opener's name in *bad.
Kind read_value(std::string_view rest, std::string_view *text, const char **bad) {
    rest = trim(rest);
    // A value wholly inside one pair of quotes is the text between them, so
    // "" is empty and '&Tbl{' is a text; any other use of quotes is literal.
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        size_t close = rest.find(rest.front(), 1);
        if (close != std::string_view::npos) {
            std::string_view after = rest.substr(close + 1);
            if (after.empty() || (is_blank(after.front()) && trim(cut_comment(after)).empty())) {
                *text = rest.substr(1, close - 1);
                return Kind::text;
            }
        }
    }
    std::string_view value = trim(cut_comment(rest));
    if (const Opener *o = opener_at(value)) {
        if (value.size() == o->name.size()) return o->kind;
        *bad = o->name.data();
        return Kind::garbage;
    }
    *text = value;
    return Kind::text;
}

struct Frame {
    Pf *pf;
    int line;   // where the block was opened
    Kind kind;
};

class Compiler {
  public:
    Compiler() : root_(pf_new(PFARR)) { stack_.push_back({root_, 0, Kind::arr}); }
    ~Compiler() { pf_delete(root_); }

    // Compiles the n bytes at text; the tree, or null after registering the
    // first error.
    Pf *run(const char *text, size_t n) {
        size_t pos = 0;
        while (pos < n) {
            const char *nl = static_cast<const char *>(std::memchr(text + pos, '\n', n - pos));
            size_t end = nl ? static_cast<size_t>(nl - text) : n;
            line_++;
            if (!take(std::string_view(text + pos, end - pos))) return nullptr;
            pos = end + 1;
        }
        if (literal_) return fail_unterminated(Kind::literal, literal_line_);
        if (stack_.size() > 1) return fail_unterminated(stack_.back().kind, stack_.back().line);
        Pf *done = root_;
        root_ = nullptr;
        return done;
    }

  private:
    Pf *root_;
    lg_host::PfList<Frame> stack_;
    Pf *literal_ = nullptr;   // the &Literal{ being read, owned by its parent
    int literal_line_ = 0;
    bool literal_empty_ = true;
    int line_ = 0;

    bool fail(const char *what) {
        elog_log(0, "parameter file line %d: %s", line_, what);
        return false;
    }

    Pf *fail_unterminated(Kind kind, int opened) {
        elog_log(0, "parameter file line %d: unterminated %s opened at line %d", line_, opener_name(kind), opened);
        return nullptr;
    }

    bool take(std::string_view raw) {
        if (raw.find('\0') != std::string_view::npos) return fail("NUL byte");
        if (literal_) return take_literal(raw);
        std::string_view s = trim(raw);
        if (s.empty() || s.front() == '#') return true;
        size_t cut = 0;
        while (cut < s.size() && !is_blank(s[cut])) cut++;
        std::string_view word = s.substr(0, cut);
        std::string_view rest = s.substr(cut);
        if (word == "}") return close(rest);
        Frame &top = stack_.back();
        if (top.kind == Kind::tbl) return store(top.pf, std::string_view(), read(s));
        if (const Opener *o = opener_at(word)) {
            elog_log(0, "parameter file line %d: %s with no key", line_, o->name.data());
            return false;
        }
        return store(top.pf, word, read(rest));
    }

    struct Read {
        Kind kind;
        std::string_view text;
        const char *bad;
    };

    static Read read(std::string_view rest) {
        Read r{Kind::text, {}, nullptr};
        r.kind = read_value(rest, &r.text, &r.bad);
        return r;
    }

    // Puts a value under key in a set, or at the end of a list (parent's kind).
    bool store(Pf *parent, std::string_view key, const Read &r) {
        if (r.kind == Kind::garbage) {
            elog_log(0, "parameter file line %d: text after %s", line_, r.bad);
            return false;
        }
        if (r.kind != Kind::text && stack_.size() > static_cast<size_t>(lg_host::kPfMaxDepth)) {
            elog_log(0, "parameter file line %d: blocks nested deeper than %d", line_, lg_host::kPfMaxDepth);
            return false;
        }
        Pf *value = pf_new(r.kind == Kind::tbl ? PFTBL : r.kind == Kind::arr ? PFARR : PFSTRING);
        if (r.kind == Kind::text) value->text.assign(r.text);
        if (parent->type == PFTBL) parent->items.push_back(value);
        else pf_set(parent, key, value);
        if (r.kind == Kind::literal) {
            literal_ = value;
            literal_line_ = line_;
            literal_empty_ = true;
        } else if (r.kind != Kind::text) {
            stack_.push_back({value, line_, r.kind});
        }
        return true;
    }

    bool close(std::string_view rest) {
        if (!trim(cut_comment(rest)).empty()) return fail("text after \"}\"");
        if (stack_.size() == 1) return fail("\"}\" with no open block");
        stack_.pop_back();
        return true;
    }

    // Lines of a literal are kept exactly; the newline before the closing
    // "}" ends the last line and is not part of the text, so that
    // "&Literal{\na\nb\n}" holds "a\nb".
    bool take_literal(std::string_view raw) {
        if (trim(raw) == "}") {
            literal_ = nullptr;
            return true;
        }
        if (!literal_empty_) literal_->text += '\n';
        literal_->text.append(raw);
        literal_empty_ = false;
        return true;
    }
};

}  // namespace

namespace lg_host {

int pf_compile_bytes(const char *text, size_t n, Pf **pf) {
    if (pf) *pf = nullptr;
    if (!pf || !text) {
        elog_log(0, "parameter file: no text to compile");
        return -1;
    }
    Compiler compiler;
    *pf = compiler.run(text, n);
    return *pf ? 0 : -1;
}

}  // namespace lg_host

extern "C" int pfcompile(const char *text, Pf **pf) {
    return lg_host::pf_compile_bytes(text, text ? std::strlen(text) : 0, pf);
}
