// What the schema language files share: the compiler's one state record
// (scanner input, include stack, statement under way), the token the
// scanner hands the parser, and the calls of construction and loading.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "p_db.h"

extern "C" {

// ---------------------------------------------------------------------------
// Compilation.

// Compiles the text read from fd, or the text s when fd < 0, into schema.
// database_name serves to find included files; schemafile names the input
// in messages.  0 when the parse succeeded and no error was counted;
// statements compiled before an error stay in the schema.
int compile_schema(Schema *schema, int fd, char *s, char *database_name, char *schemafile);

// Counts an error and registers s with the token, statement and place
// under way.  Returns 0.  Only meaningful during compile_schema.
int DB_error(char *s);

// The scanner's refill: at most max_size bytes from the current input
// file, or from the text being compiled.  0 at the end of input, also
// after a read error (registered and counted).
int DB_my_yyinput(char *buf, int max_size);

// ---------------------------------------------------------------------------
// Construction.

// Gives attribute its id and adds it, or merges an identical redefinition
// into the first one.  0, or dbINVALID for a conflicting redefinition.
// The schema takes attribute in every case: a repeated definition is
// released here, whether it matched or conflicted.
int dbadd_attribute(Schema *schema, Attribute *attribute);

// Differences between a new definition a and the existing b in size, type,
// null, format, range and units, each registered; differing descriptions
// and details are reported at once and merged into b.
int cmpattr(Attribute *a, Attribute *b);

// Gives relation an id, lays out its fields and enters it in the schema,
// which owns it from then on, also when the result is dbINVALID (unknown
// or repeated field, Defines attribute not a field).  A relation whose
// record would be longer than dbMAX_RECORD_SIZE is refused: released, not
// entered, dbINVALID.
int dbadd_relation(Schema *schema, Relation *relation);

// Makes relation a copy of the layout of the relation named oldrel_name
// and adds it.  dbINVALID when there is no such relation; relation is then
// released.  Releases oldrel_name in both cases.
int dbadd_like_relation(Schema *schema, Relation *relation, char *oldrel_name);

// Warns (at once) about keys that follow a range key in the primary and
// alternate key lists.
void verify_range_order(Relation *relation);

// The lowest relation id not in use.
long dbnext_free_relation_id(Schema *schema);
// The same for db's database; ends the process when db names none.
long dbnext_free_relation_id_from_db(Dbptr db);

// A new text "View%ld" with the current Db_Count, which is then advanced.
char *new_anonymous_name(void);

// ---------------------------------------------------------------------------
// Loading.  open_schema is declared in p_db.h.

// The schema text for schema_name: the file next to the database, or the
// files and extension directories found in the schema directories.  A new
// text, or 0 when nothing was found.
char *read_schema(char *databasename, char *schema_name);

// Appends each file of the extension directory ext to *ext_relations when
// it holds the word "Relation", else to *ext_attributes (text builders).
void add_extensions(char *ext, void **ext_attributes, void **ext_relations);

// The file an Include names: 0 with its path in filename (LG_PATH_MAX
// bytes), else -1 with filename empty.
int find_schemafile(char *filename, char *schemaname, char *databasename);

// The file of table tablename of databasename along dbpath: 0 with the
// path in tblpath (LG_PATH_MAX bytes), or -1 with the path where the file
// would be made.
int find_path(char *databasename, char *tablename, char *dbpath, char *tblpath);

// Joins the non-null texts s1..s6 into tblpath (LG_PATH_MAX bytes, cut to
// fit) and answers 1 when that names a regular file, else 0.  errno is
// cleared either way.
long chkpath(char *tblpath, char *s1, char *s2, char *s3, char *s4, char *s5, char *s6);

// Takes the next element of the table path *dbpath into dirname and its
// "{sub}" name into subname (both LG_PATH_MAX bytes) and advances *dbpath.
// An empty element gives ".".  1 when an element was taken, 0 (both
// outputs empty) when the path is used up.
long nxtpath(char *dirname, char *subname, char **dbpath);

// Splits a trailing "{sub}" off dirname into subname (empty when there is
// none), cutting dirname before the "{" and a "/" just before it.
void getsub(char *dirname, char *subname);

}  // extern "C"

namespace lg_schema {

// Keywords of the language; kw_none for anything else.
enum Keyword {
    kw_none = 0,
    kw_Schema, kw_Attribute, kw_Relation, kw_Include, kw_Description, kw_Detail,
    kw_Timedate, kw_Like, kw_Units, kw_Null, kw_Format, kw_Range, kw_Separator,
    kw_Fields, kw_Primary, kw_Alternate, kw_Foreign, kw_Defines, kw_Transient,
    kw_Real, kw_Integer, kw_Time, kw_YearDay, kw_String, kw_Bfloat, kw_Bdouble,
    kw_Bshort, kw_Bint, kw_Dbptr,
};

enum class TokenKind { End, Keyword, Number, String, Char };

struct Token {
    TokenKind kind = TokenKind::End;
    Keyword keyword = kw_none;  // kind Keyword
    int number = 0;             // kind Number
    int c = 0;                  // kind Char: the character
    std::string value;          // kind String: the name or the text inside
};

// The longest value a quoted string or brace block keeps.
constexpr size_t kMaxTextValue = 8184;
// Included files that may be open at once before one more is refused.
constexpr size_t kMaxIncludes = 10;
// The parser's stack limit, as for a generated parser.
constexpr int kParserStackLimit = 500;

enum class Statement { None, Schema, Attribute, Relation };

// A file suspended while the file it includes is read.
struct SuspendedInput {
    std::string buffer;
    size_t pos = 0;
    bool at_end = false;
    int fd = -1;
    long line = 1;
    std::string file;
};

// Everything the compiler keeps between its calls.  One instance, used only
// with `lock` held (compile_schema takes it for the whole compilation).
struct CompilerState {
    std::mutex lock;

    Schema *schema = nullptr;
    long errors = 0;
    std::string database_name;

    // Current input: a file descriptor, or the rest of the text when fd < 0.
    int fd = -1;
    const char *text = nullptr;
    std::string buffer;     // what has been read and not yet scanned
    size_t pos = 0;
    bool at_end = false;    // the current input gave its last byte
    bool ended = false;     // all input ended early (failed include)
    long line = 1;
    std::string file;
    std::vector<SuspendedInput> includes;

    // The text of the token scanned last, as written, for messages.
    std::string token_text;

    // The statement under way.  Kept from one compilation to the next, so
    // that an error before the first statement of a text names the last
    // statement of the previous one.
    Statement statement = Statement::None;
    std::string statement_name;  // at most 199 characters

    int stack_limit = kParserStackLimit;

    // What the statement under way is building.
    Attribute *attribute = nullptr;
    Relation *relation = nullptr;
    char *like_name = nullptr;
};

CompilerState &compiler_state();

// Scanner (schema_scanner.cpp).
void scanner_start(CompilerState &s, int fd, const char *text, const char *file);
Token scan_token(CompilerState &s);
// Closes every included file still open and ends the input.
void scanner_end_input(CompilerState &s);

// Parser (schema_parser.cpp): 0 when the text parsed (errors may have been
// recovered from), 1 when the parse had to stop.
int parse_schema_text(CompilerState &s);

// For tests: forget the statement under way, and change the parser's stack
// limit (0 restores the usual one).
void compiler_forget_statement();
void compiler_set_stack_limit(int limit);

// Whether a declared field width (digits as written, size as read) is at
// most dbMAX_FIELD_WIDTH; when not, says so through DB_error, which fails
// the compilation.
bool field_width_allowed(const std::string &digits, long size);

// Whether every width and precision of the format fmt is at most
// format_width_bound(field_width): the field's width, or dbMAX_FORMAT_WIDTH
// when that is larger.  When not, says so through DB_error.
bool format_width_allowed(const char *fmt, long field_width);
long format_width_bound(long field_width);

}  // namespace lg_schema
