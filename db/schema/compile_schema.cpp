// The schema compiler's entry: compile_schema runs the scanner and parser
// over a file or a text under the compiler's mutex; DB_error and
// DB_my_yyinput are the error report and the input refill they share.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace lg_schema {

CompilerState &compiler_state() {
    static CompilerState *state = new CompilerState;  // never destroyed: usable at exit
    return *state;
}

void compiler_forget_statement() {
    CompilerState &s = compiler_state();
    std::lock_guard<std::mutex> g(s.lock);
    s.statement = Statement::None;
    s.statement_name.clear();
}

void compiler_set_stack_limit(int limit) {
    CompilerState &s = compiler_state();
    std::lock_guard<std::mutex> g(s.lock);
    s.stack_limit = limit > 0 ? limit : kParserStackLimit;
}

namespace {

// The relation names the schema has, then the files of its extension
// directory: the list dbquery answers for the schema's tables.
void make_alltables(Schema *schema) {
    long n = maxtbl(schema->relnames_tbl);
    schema->alltables = newtbl(n > 0 ? n : 1);
    for (long i = 0; i < n; i++) {
        const char *name = static_cast<const char *>(gettbl(schema->relnames_tbl, i));
        pushtbl(schema->alltables, lg_strdup(name ? name : "", "alltables"));
    }
    if (schema->ext) {
        Tbl *files = dirfiles(schema->ext, 1);
        for (long i = 0; i < maxtbl(files); i++) pushtbl(schema->alltables, gettbl(files, i));
        freetbl(files, nullptr);
    }
}

// A control character ends the part of a token shown in a message.
std::string shown_token(const std::string &text, size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= limit || c < 32 || c == 127) break;
        out += static_cast<char>(c);
    }
    return out;
}

// A statement's name or token in a message, control characters escaped.
std::string shown_name(const std::string &name) {
    char *shown = db_shown_name(name.c_str());
    std::string out = shown;
    std::free(shown);
    return out;
}

}  // namespace
}  // namespace lg_schema

using namespace lg_schema;

extern "C" {

int DB_error(char *s) {
    CompilerState &st = compiler_state();
    const char *file = st.file.c_str();
    std::string token = shown_token(st.token_text, 25);
    const std::string shown = shown_name(st.statement_name);
    const char *name = shown.c_str();
    switch (st.statement) {
    case Statement::Relation:
        elog_log(0, "db : %s at '%s' while compiling relation '%s' near line #%ld of %s\n", s, token.c_str(), name,
                 st.line, file);
        break;
    case Statement::Schema:
        elog_log(0, "db : %s at '%s' while compiling schema '%s' near line #%ld of %s\n", s, token.c_str(), name,
                 st.line, file);
        break;
    case Statement::Attribute:
        elog_log(0, "db : %s at '%s' while compiling attribute '%s' near line #%ld of %s\n", s, token.c_str(), name,
                 st.line, file);
        break;
    case Statement::None:
        elog_log(0, "db : %s at '%s' near line #%ld of %s\n", s, shown_name(st.token_text).c_str(), st.line, file);
        break;
    }
    st.errors++;
    return 0;
}

int DB_my_yyinput(char *buf, int max_size) {
    CompilerState &st = compiler_state();
    if (max_size <= 0) return 0;
    if (st.fd >= 0) {
        ssize_t n;
        do n = read(st.fd, buf, static_cast<size_t>(max_size));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            // A schema read only in part must not pass for a whole one.
            elog_log(1, "read failed in compile_schema\n");
            st.errors++;
            return 0;
        }
        return static_cast<int>(n);
    }
    if (!st.text) return 0;
    size_t n = strnlen(st.text, static_cast<size_t>(max_size));
    std::memcpy(buf, st.text, n);
    st.text += n;
    return static_cast<int>(n);
}

int compile_schema(Schema *schema, int fd, char *s, char *database_name, char *schemafile) {
    CompilerState &st = compiler_state();
    std::lock_guard<std::mutex> g(st.lock);

    st.schema = schema;
    st.errors = 0;
    st.includes.clear();
    st.includes.reserve(kMaxIncludes);
    st.database_name = database_name ? database_name : "";
    scanner_start(st, fd, fd < 0 ? s : nullptr, schemafile ? schemafile : "");

    int parsed = parse_schema_text(st);

    scanner_end_input(st);
    st.text = nullptr;
    st.fd = -1;
    if (!schema->alltables) make_alltables(schema);
    int counted = st.errors > INT_MAX ? INT_MAX : static_cast<int>(st.errors);
    int result = parsed | counted;
    st.schema = nullptr;
    return result;
}

}  // extern "C"
