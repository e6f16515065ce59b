// The schema scanner: turns the input into keywords, numbers, names, quoted
// texts, brace blocks and single characters, skipping blanks and comments
// and reading included files in place of their Include lines.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace lg_schema {
namespace {

// Splits schema text into one Token per scan_token call, with the whole reading position held in
// the caller's CompilerState, which scanner_start must set up first. Bytes come through next_char,
// which refills the buffer a block at a time. An Include with a name is consumed here:
// include_file pushes the current input onto s.includes and switches to the new file, and
// resume_suspended pops it when that file runs out. scanner_end_input abandons everything, after
// which scan_token gives only the default token until the next scanner_start.
constexpr int kReadSize = 8192;

struct KeywordName {
    const char *text;
    Keyword keyword;
};

const KeywordName kKeywords[] = {
    {"Schema", kw_Schema},       {"Attribute", kw_Attribute}, {"Relation", kw_Relation},
    {"Include", kw_Include},     {"Description", kw_Description}, {"Detail", kw_Detail},
    {"Timedate", kw_Timedate},   {"Like", kw_Like},           {"Units", kw_Units},
    {"Null", kw_Null},           {"Format", kw_Format},       {"Range", kw_Range},
    {"Separator", kw_Separator}, {"Fields", kw_Fields},       {"Primary", kw_Primary},
    {"Alternate", kw_Alternate}, {"Foreign", kw_Foreign},     {"Defines", kw_Defines},
    {"Transient", kw_Transient}, {"Real", kw_Real},           {"Integer", kw_Integer},
    {"Time", kw_Time},           {"YearDay", kw_YearDay},     {"String", kw_String},
    {"Bfloat", kw_Bfloat},       {"Bdouble", kw_Bdouble},     {"Bshort", kw_Bshort},
    {"Bint", kw_Bint},           {"Dbptr", kw_Dbptr},
};

// The match is exact and case-sensitive, so "schema" is an ordinary name while "Schema" is a
// keyword.
Keyword keyword_of(const std::string &word) {
    for (const KeywordName &k : kKeywords)
        if (word == k.text) return k.keyword;
    return kw_none;
}

// Digits, dots and colons count, so "start::end" and "1.5" each scan as one word. EOF is negative
// and fails every test, which ends the word loop in scan_token at the end of input.
bool is_name_char(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '%' || c == '.' || c == ':';
}

// The next byte of the current input, or EOF at its end.
int next_char(CompilerState &s) {
    // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for EOF.
    if (s.pos < s.buffer.size()) return static_cast<unsigned char>(s.buffer[s.pos++]);
    if (s.at_end) return EOF;
    s.buffer.resize(kReadSize);
    int n = DB_my_yyinput(s.buffer.data(), kReadSize);
    // A failed read is treated like the end of the input. at_end makes that lasting: later calls
    // return EOF without reading again.
    if (n <= 0) {
        s.buffer.clear();
        s.pos = 0;
        s.at_end = true;
        return EOF;
    }
    s.buffer.resize(static_cast<size_t>(n));
    s.pos = 0;
    return static_cast<unsigned char>(s.buffer[s.pos++]);
}

int peek_char(CompilerState &s) {
    int c = next_char(s);
    // Stepping back is valid even just after a refill, because next_char leaves pos at least 1
    // whenever it returns a byte.
    if (c != EOF) s.pos--;
    return c;
}

// Back to the file that held the Include line, where it left off.
void resume_suspended(CompilerState &s) {
    // The included file is finished with, so its descriptor is closed before the suspended one
    // overwrites s.fd.
    reclose(s.fd);
    SuspendedInput &up = s.includes.back();
    s.buffer = std::move(up.buffer);
    s.pos = up.pos;
    s.at_end = up.at_end;
    s.fd = up.fd;
    s.line = up.line;
    s.file = std::move(up.file);
    s.includes.pop_back();
}

void include_file(CompilerState &s, const std::string &name) {
    // The limit also stops a file that includes itself. As with the other failures below, the
    // error is counted and the whole scan ends, not just this Include.
    if (s.includes.size() > kMaxIncludes) {
        elog_log(0, "Includes nested more than %d deep\n", static_cast<int>(kMaxIncludes));
        s.errors++;
        scanner_end_input(s);
        return;
    }
    char found[LG_PATH_MAX];
    std::vector<char> wanted(name.begin(), name.end());
    wanted.push_back('\0');
    std::vector<char> dbname(s.database_name.begin(), s.database_name.end());
    dbname.push_back('\0');
    if (find_schemafile(found, wanted.data(), dbname.data()) != 0) {
        elog_log(1, "Couldn't find '%s' to include at line %ld of file %s\n", name.c_str(), s.line, s.file.c_str());
        s.errors++;
        scanner_end_input(s);
        return;
    }
    // Opened before any state is changed, so the message below still names the including file and
    // its line.
    int fd = reopen(found, O_RDONLY, 0);
    if (fd < 0) {
        elog_log(1, "Couldn't open '%s' to include at line %ld of file %s\n", found, s.line, s.file.c_str());
        s.errors++;
        scanner_end_input(s);
        return;
    }
    // Only the first included file with a matching ".ext" directory sets this; a value already
    // present is kept.
    if (s.schema && !s.schema->ext) {
        std::string ext = std::string(found) + ".ext";
        if (is_dir(ext.c_str())) s.schema->ext = lg_strdup(ext.c_str(), "schema ext");
    }
    SuspendedInput up;
    // The unread rest of the buffer goes along with pos, so scanning resumes right after the
    // included name. The newline there is still unread and is counted on return.
    up.buffer = std::move(s.buffer);
    up.pos = s.pos;
    up.at_end = s.at_end;
    up.fd = s.fd;
    up.line = s.line;
    up.file = std::move(s.file);
    s.includes.push_back(std::move(up));
    s.buffer.clear();
    s.pos = 0;
    s.at_end = false;
    s.fd = fd;
    s.line = 1;
    s.file = found;
}

// After the opening quote: the text up to the closing one (or the end).
void scan_quoted(CompilerState &s, Token &t) {
    std::string raw = "\"";
    for (int c; (c = next_char(s)) != EOF;) {
        raw += static_cast<char>(c);
        if (c == '"') break;
        if (c == '\n') s.line++;
        // Text beyond kMaxTextValue is dropped but still consumed, so the scan stays in step with
        // the closing quote. A backslash has no special meaning.
        if (t.value.size() < kMaxTextValue) t.value += static_cast<char>(c);
    }
    s.token_text = std::move(raw);
}

// After the "{": the text up to the matching "}", with the indentation of
// its first non-blank character taken off the start of every later line,
// so that a Detail block can be indented with the schema text around it.
void scan_block(CompilerState &s, Token &t) {
    std::string raw = "{";
    auto put = [&t](char ch) {
        if (t.value.size() < kMaxTextValue) t.value += ch;
    };
    long indent = 0;
    int c;
    // Leading blank lines are dropped and each newline restarts the count, so indent is the column
    // of the first non-blank character on its own line; a tab counts as 8. With "{", newline, 4
    // spaces, "a", newline, 6 spaces, "b", newline, 4 spaces, "}", indent is 4 and the value is
    // "a", newline, 2 spaces, "b", newline.
    while ((c = next_char(s)) != EOF) {
        raw += static_cast<char>(c);
        if (c == ' ')
            indent++;
        else if (c == '\t')
            indent += 8;
        else if (c == '\n') {
            indent = 0;
            s.line++;
        } else
            break;
    }
    long depth = 1;
    bool removing = false;  // still inside the indentation of this line
    long removed = 0;       // columns of it removed so far
    while (c != EOF) {
        if (c == '\n') {
            put('\n');
            s.line++;
            removing = true;
            removed = 0;
        } else if (c == ' ' && removing && removed < indent) {
            removed++;
        } else if (c == '\t' && removing && removed < indent) {
            long n = std::min(indent, 8L);
            removed += n;
            for (long i = n; i < 8; i++) put(' ');
        } else if (c == '\t') {
            for (int i = 0; i < 8; i++) put(' ');
        } else if (c == ' ') {
            put(' ');
        } else {
            // Any other character ends the removal, so blanks later in a line that is indented
            // less than the first are kept.
            removing = false;
            if (c == '{') depth++;
            // Inner braces stay in the value; only the one that brings depth to 0 is left out.
            // Quotes are not special, so a brace inside quoted text counts too.
            if (c == '}' && --depth == 0) break;
            put(static_cast<char>(c));
        }
        c = next_char(s);
        if (c != EOF) raw += static_cast<char>(c);
    }
    s.token_text = std::move(raw);
}

}  // namespace

void scanner_start(CompilerState &s, int fd, const char *text, const char *file) {
    s.fd = fd;
    s.text = text;
    s.buffer.clear();
    s.pos = 0;
    s.at_end = false;
    s.ended = false;
    s.line = 1;
    s.file = file;
    s.includes.clear();
    s.token_text.clear();
}

void scanner_end_input(CompilerState &s) {
    // The outermost input belongs to the caller; only included files are ours.
    if (!s.includes.empty()) {
        reclose(s.fd);
        // The front entry holds the caller's descriptor, which is restored and left open. If A
        // includes B and B includes C, s.fd is C and the stack is A, B: C and B are closed, and A
        // is put back.
        s.fd = s.includes.front().fd;
        for (size_t i = 1; i < s.includes.size(); i++) reclose(s.includes[i].fd);
        s.includes.clear();
    }
    s.buffer.clear();
    s.pos = 0;
    s.at_end = true;
    s.ended = true;
}

Token scan_token(CompilerState &s) {
    Token t;
    for (;;) {
        if (s.ended) {
            s.token_text.clear();
            return t;
        }
        int c = next_char(s);
        if (c == EOF) {
            // The end of an included file gives no token; the loop carries on in the file that
            // included it.
            if (!s.includes.empty()) {
                resume_suspended(s);
                continue;
            }
            s.token_text.clear();
            return t;
        }
        if (c == ' ' || c == '\t') continue;
        if (c == '\n') {
            s.line++;
            continue;
        }
        // The newline is only peeked at, so the branch above still counts the line.
        if (c == '#') {
            while ((c = peek_char(s)) != EOF && c != '\n') next_char(s);
            continue;
        }
        if (c == '"') {
            t.kind = TokenKind::String;
            scan_quoted(s, t);
            return t;
        }
        if (c == '{') {
            t.kind = TokenKind::String;
            scan_block(s, t);
            return t;
        }
        if (is_name_char(c)) {
            std::string word(1, static_cast<char>(c));
            while (is_name_char(peek_char(s))) word += static_cast<char>(next_char(s));
            Keyword k = keyword_of(word);
            if (k == kw_Include) {
                while ((c = peek_char(s)) == ' ' || c == '\t') next_char(s);
                // An Include with nothing after it on its line falls through and is returned as a
                // plain keyword token.
                if (c != EOF && c != '\n') {
                    std::string name;
                    while ((c = peek_char(s)) != EOF && c != ' ' && c != '\t' && c != '\n')
                        name += static_cast<char>(next_char(s));
                    // If this fails, s.ended is set and the next turn of the loop returns the
                    // default token.
                    include_file(s, name);
                    continue;
                }
            }
            s.token_text = word;
            if (k != kw_none) {
                t.kind = TokenKind::Keyword;
                t.keyword = k;
            } else if (word.find_first_not_of("0123456789") == std::string::npos) {
                t.kind = TokenKind::Number;
                errno = 0;
                long v = std::strtol(word.c_str(), nullptr, 10);
                // Too large a number is clamped: "99999999999" gives INT_MAX. The ERANGE test
                // covers values that do not fit a long, the comparison those that fit a long but
                // not an int. A minus sign is no name character, so "-5" arrives as the character
                // '-' and then the number 5.
                t.number = (errno == ERANGE || v > INT_MAX) ? INT_MAX : static_cast<int>(v);
                errno = 0;
            } else {
                t.kind = TokenKind::String;
                // Moving is fine here because token_text already has its own copy.
                t.value = std::move(word);
            }
            return t;
        }
        t.kind = TokenKind::Char;
        t.c = c;
        s.token_text.assign(1, static_cast<char>(c));
        return t;
    }
}

}  // namespace lg_schema
