// The expression scanner: names, numbers, quoted texts, time constants,
// patterns after a match operator, operators and single bytes, with blanks
// and comments skipped, a newline ending the expression and @file words
// read in place from included files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "expr/p_eval.h"
#include "storage/expression_settings.h"

namespace lg_expr {

namespace {

// Turns the caller's text, and any files it includes, into tokens. Inputs form a stack: next()
// reads from the top one, an @ word pushes a file, and reaching its end pops back to the input
// that named it. The caller's text is read in place, while a file goes through a buffer that is
// refilled on demand. A newline or a failure sets ended_, after which next() gives only tEND;
// failures also add to the caller's error count.
constexpr size_t kReadSize = 8192;

// These tests take an int so that the -1 peek() gives at the end of an input fails them all and
// stops the scanning loops.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The dot makes table.field one name, so a.b is a single token while a . b is a concatenation.
bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }
// What may stand between the underscores of a time constant; no comma.
bool is_time_char(int c) {
    return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '/' || c == ':' || is_digit(c) ||
           is_letter(c);
}

}  // namespace

// The text is kept by pointer, not copied, and must outlive the scanner.
Scanner::Scanner(const char *text, int &errors) : text_(text), errors_(errors) {
    Source main;
    main.data = text;
    main.len = std::strlen(text);
    main.eof = true;
    inputs_.push_back(std::move(main));
}

// A newline or failure can leave includes open; their descriptors are closed here. The caller's
// text at the bottom has none to close.
Scanner::~Scanner() {
    while (inputs_.size() > 1) pop_include();
}

// Bytes come back unsigned, so a byte of 255 stays distinct from -1. Lookahead stops at the end of
// the current input, so no token runs from an included file into the text around it.
int Scanner::peek(size_t k) {
    Source &s = inputs_.back();
    if (s.fd < 0) return s.pos + k < s.len ? static_cast<unsigned char>(s.data[s.pos + k]) : -1;
    if (s.pos + k >= s.buf.size() && !fill(k + 1)) return -1;
    return static_cast<unsigned char>(s.buf[s.pos + k]);
}

// There is no bounds check: callers step only over bytes that peek() has already seen.
void Scanner::advance(size_t n) { inputs_.back().pos += n; }

bool Scanner::fill(size_t need) {
    Source &s = inputs_.back();
    // Dropping consumed bytes first makes need count from the buffer's front. With 8192 bytes
    // held, pos 8190 and need 3, two bytes stay and at least one more is read. Pointers into buf
    // do not survive this.
    if (s.pos > 0) {
        s.buf.erase(0, s.pos);
        s.pos = 0;
    }
    while (s.buf.size() < need && !s.eof) {
        char chunk[kReadSize];
        ssize_t n = read(s.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            elog_log(0, "read failed compiling expression\n");
            errors_++;
            // The caller sees only the -1 of a normal end, so ended_ is what tells a read failure
            // apart. Code that acts on -1 checks it first where the difference matters.
            ended_ = true;
            s.eof = true;
            return false;
        }
        if (n == 0) {
            s.eof = true;
            break;
        }
        s.buf.append(chunk, static_cast<size_t>(n));
    }
    return s.buf.size() >= need;
}

void Scanner::pop_include() {
    Source &s = inputs_.back();
    close(s.fd);
    // The line must be restored before pop_back(), which destroys the Source that s refers to.
    line_ = s.saved_line;
    inputs_.pop_back();
}

Token Scanner::end_input() {
    Token t;
    t.tok = tEND;
    last_text_.clear();
    return t;
}

Token Scanner::make(Tok tok, size_t length, int code) {
    Token t;
    t.tok = tok;
    t.code = code;
    Source &s = inputs_.back();
    // The bytes are copied straight from the input without a fill, so all of length must have been
    // peeked before.
    const char *at = s.fd < 0 ? s.data + s.pos : s.buf.data() + s.pos;
    t.text.assign(at, length);
    advance(length);
    last_text_ = t.text;
    return t;
}

Token Scanner::scan_number(size_t digits) {
    size_t len = digits;
    bool real = false;
    if (peek(len) == '.') {
        size_t fraction = 0;
        while (is_digit(peek(len + 1 + fraction))) fraction++;
        // A dot with no digit on either side is the concatenation operator. One side is enough for
        // a number: both 5. and .5 are reals.
        if (digits + fraction == 0) return make(tDOT, 1);
        len += 1 + fraction;
        real = true;
    }
    int e = peek(len);
    if (e == 'e' || e == 'E') {
        size_t k = len + 1;
        int sign = peek(k);
        if (sign == '+' || sign == '-') k++;
        size_t exponent = 0;
        while (is_digit(peek(k + exponent))) exponent++;
        // The exponent counts only if it has digits. 2e+3 is one real, but in 2e+x the number is
        // the integer 2 and e starts a name.
        if (exponent > 0) {
            len = k + exponent;
            real = true;
        }
    }
    Token t = make(real ? tREAL : tINTEGER, len);
    // Both read in the C locale's way whatever the program's locale;
    // an integer too long for a long is held at the largest one.
    if (real) t.dval = fix_strtod(t.text.c_str(), nullptr);
    else t.ival = std::strtol(t.text.c_str(), nullptr, 10);
    return t;
}

Token Scanner::scan_quoted(int quote) {
    advance(1);
    std::string text;
    for (;;) {
        int c = peek(0);
        if (c < 0) break;  // the end of the input ends the text too
        advance(1);
        // There is no escape character, so a text cannot hold its own quote mark, only the other
        // kind. Byte 255 ends it as well. A newline is kept as part of the text.
        if (c == quote || c == 255) break;
        if (c == '\n') line_++;
        // Tested before the append, so 8191 characters fit and the next one fails.
        if (text.size() == static_cast<size_t>(kMaxTextLength)) {
            elog_log(0, "quoted text longer than %d characters\n", kMaxTextLength);
            errors_++;
            ended_ = true;
            return end_input();
        }
        text.push_back(static_cast<char>(c));
    }
    Token t;
    t.tok = tTEXT;
    t.text = text;
    last_text_ = text;
    return t;
}

Token Scanner::scan_pattern() {
    advance(1);
    // Cleared at once, so that a later '/' is division again.
    after_match_ = false;
    std::string pattern;
    auto keep = [&](int c) {
        if (c == '\n') line_++;
        if (pattern.size() == static_cast<size_t>(kMaxTextLength)) return false;
        pattern.push_back(static_cast<char>(c));
        return true;
    };
    bool fits = true;
    for (;;) {
        int c = peek(0);
        if (c < 0) break;
        advance(1);
        if (c == '/') break;
        if (!(fits = keep(c))) break;
        // Both bytes are kept for the regex compiler: /a\/b/ gives the four characters a, \, / and
        // b.
        if (c == '\\') {
            // A backslash keeps the byte after it, so \/ does not end the pattern.
            int d = peek(0);
            if (d < 0) break;
            advance(1);
            if (!(fits = keep(d))) break;
        }
    }
    if (!fits) {
        elog_log(0, "regular expression longer than %d characters\n", kMaxTextLength);
        errors_++;
        ended_ = true;
        return end_input();
    }
    std::string why;
    Node node = compile_pattern(pattern, &why);
    if (!node) {
        elog_log(0, "'%s' failed to compile: %s", pattern.c_str(), why.c_str());
        errors_++;
        ended_ = true;
        return end_input();
    }
    Token t;
    t.tok = tREGEX;
    t.text = pattern;
    t.node = std::move(node);
    last_text_ = pattern;
    return t;
}

bool Scanner::include(const std::string &name) {
    // The bottom entry is the caller's text, so size() - 1 is the number of files open. With
    // kMaxIncludes at 2, a third is refused.
    if (inputs_.size() - 1 >= static_cast<size_t>(kMaxIncludes)) {
        // The message counts the includes inside the first one.
        elog_log(0, "Includes nested more than %d deep\n", kMaxIncludes - 1);
        errors_++;
        ended_ = true;
        return false;
    }
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        elog_log(1, "Couldn't open '%s' to include at line %ld\n", name.c_str(), line_);
        errors_++;
        ended_ = true;
        return false;
    }
    Source s;
    s.fd = fd;
    // The included file counts its lines from 1; pop_include() puts this number back.
    s.saved_line = line_;
    inputs_.push_back(std::move(s));
    line_ = 1;
    return true;
}

Token Scanner::next() {
    for (;;) {
        if (ended_) return end_input();
        int c = peek(0);
        if (c < 0) {
            // After a read failure the loop must end the expression here and not pop the file and
            // carry on in the outer text.
            if (ended_) continue;
            if (inputs_.size() > 1) {
                pop_include();
                continue;
            }
            return end_input();
        }
        switch (c) {
        case '\n':
            advance(1);
            line_++;
            // This holds in an included file too: a newline there ends the whole expression, and
            // whatever follows the @ word in the outer text is not read.
            ended_ = true;
            continue;
        case ' ':
        case '\t':
            advance(1);
            continue;
        case '#': {
            // A comment runs to the newline, which is left to end the
            // expression; without a newline "#" is a byte of its own.
            size_t k = 1;
            int d;
            while ((d = peek(k)) >= 0 && d != '\n') k++;
            if (d == '\n') {
                advance(k);
                continue;
            }
            if (ended_) continue;
            return make(tCHAR, 1, '#');
        }
        case '@': {
            size_t k = 1;
            // Only a blank, tab or newline ends the word, so in (@list) the closing parenthesis
            // belongs to the file name.
            int d;
            while ((d = peek(k)) >= 0 && d != ' ' && d != '\t' && d != '\n') k++;
            if (ended_) continue;
            if (k == 1) return make(tCHAR, 1, '@');
            // Consuming the word before include() pushes the file lets the outer input resume just
            // after it.
            std::string word = make(tCHAR, k).text;
            if (!lg_storage::external_access_allowed()) {
                elog_log(0, "eval : reading the file '%s' with @ %s\n", word.c_str() + 1, kExternalRefused);
                errors_++;
                ended_ = true;
                return end_input();
            }
            if (!include(word.substr(1))) return end_input();
            continue;
        }
        case '_': {
            size_t k = 1;
            while (is_time_char(peek(k))) k++;
            // Without a closing underscore only the first byte is taken, and the rest is scanned
            // afresh. For _12:30_ k stops at 6, the token is 7 bytes long and str2epoch gets the 5
            // between the underscores.
            if (peek(k) != '_') return make(tCHAR, 1, '_');
            Token t = make(tTIME, k + 1);
            t.dval = str2epoch(t.text.substr(1, k - 1).c_str());
            return t;
        }
        case '|':
            return peek(1) == '|' ? make(tOR, 2) : make(tCHAR, 1, '|');
        case '&':
            return peek(1) == '&' ? make(tAND, 2) : make(tCHAR, 1, '&');
        case '=':
            if (peek(1) == '=') return make(tREL, 2, exEQ);
            if (peek(1) == '~') {
                // Makes the next '/' open a pattern; blanks in between leave the flag set.
                after_match_ = true;
                return make(tLIKE, 2);
            }
            return make(tCHAR, 1, '=');
        case '!':
            if (peek(1) == '=') return make(tREL, 2, exNE);
            if (peek(1) == '~') {
                after_match_ = true;
                return make(tUNLIKE, 2);
            }
            return make(tCHAR, 1, '!');
        case '<':
            // The two-byte operators are tested first, or << and <= would each split in two.
            if (peek(1) == '<') return make(tSHL, 2);
            if (peek(1) == '=') return make(tREL, 2, exLE);
            return make(tREL, 1, exLT);
        case '>':
            if (peek(1) == '>') return make(tSHR, 2);
            if (peek(1) == '=') return make(tREL, 2, exGE);
            return make(tREL, 1, exGT);
        case '[':
            return peek(1) == '|' ? make(tPIPE, 2) : make(tCHAR, 1, '[');
        case '?':
            return make(tQUESTION, 1);
        case ':':
            return peek(1) == '=' ? make(tASSIGN, 2) : make(tCHAR, 1, ':');
        case '/':
            if (after_match_) return scan_pattern();
            return make(tCHAR, 1, '/');
        case '\'':
        case '"':
            return scan_quoted(c);
        default:
            break;
        }
        // For a leading dot digits stays 0, and scan_number() decides between a fraction and a
        // lone dot.
        if (is_digit(c) || c == '.') {
            size_t digits = 0;
            while (is_digit(peek(digits))) digits++;
            return scan_number(digits);
        }
        if (is_letter(c)) {
            size_t k = 1;
            while (is_name_char(peek(k))) k++;
            Token t = make(tNAME, k);
            // Only this exact spelling is the constant; null in lower case stays a name.
            if (t.text == "NULL") t.tok = tNULL;
            return t;
        }
        // Bytes with no meaning here still become tokens, and the parser rejects those it cannot
        // place.
        return make(tCHAR, 1, c);
    }
}

std::string Scanner::context() const {
    auto is_alnum = [](char c) { return is_letter(static_cast<unsigned char>(c)) || is_digit(c); };
    // Always taken from the caller's text, so inside an include the context ends just after the @
    // word. With pos 30 the first guess is 20, and a long word can move it back to 6.
    long pos = static_cast<long>(inputs_.front().pos);
    long start = pos > 10 ? pos - 10 : 0;
    // Back to the start of a word cut by the first guess, up to 24 back.
    while (start > 0 && is_alnum(text_[start]) && pos - (start - 1) <= 24) start--;
    return std::string(text_ + start, static_cast<size_t>(pos - start));
}

}  // namespace lg_expr
