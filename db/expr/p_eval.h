// What the expression files share: owning node pointers, the scanner's
// tokens and the Scanner, the per-compile context with its error reporter,
// the production actions, and the per-table field memory of field nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lg/db.h"
#include "p_db.h"

// The field a field node's name resolved to in one table.  Entries are
// immutable once published and are kept in a list headed by
// Expression.binding, so evaluations in many threads can read the list
// while one of them adds to it.
struct Exbinding {
    int64_t database;
    int64_t table;
    const Relation *relation;  // what the table id named when resolved:
                               // a view freed and its id reused is a new table
    int64_t field;             // field id in that table, or dbINVALID
    Exbinding *next;
};

extern "C" {

// The field id of node's name (an exFIELD or exNULL node) in db's table,
// looked up with dblookup the first time that table is met and remembered
// in the node after.  dbINVALID when the name is no field of the table or
// db names no table.  Safe to call from many threads on one node.
int64_t exfield_bind(Expression *node, Dbptr db);

}  // extern "C"

namespace lg_expr {

// Limits: characters of one quoted text or pattern (the scanner's
// 8192-byte buffer with its terminator), nesting of the parse, and
// include files open at once.
constexpr int kMaxTextLength = 8191;
constexpr int kMaxDepth = 500;
constexpr int kMaxIncludes = 2;

struct NodeDeleter {
    void operator()(Expression *e) const { dbex_free(e); }
};
// A subtree while it is being built: released with everything under it
// when the parse fails.
using Node = std::unique_ptr<Expression, NodeDeleter>;

// A new zeroed node, allocated as the production actions do.
Node new_node(int type, int kind, long integer);
// ex_to_type on an owned node.
Node to_type(Node node, int type);
// A new exREGEXP constant holding pattern compiled (POSIX extended);
// on failure none, with *why the system's explanation.
Node compile_pattern(const std::string &pattern, std::string *why);

// printf into a std::string.
std::string format(const char *fmt, ...) LG_PRINTF(1, 2);

enum Tok {
    tEND,       // end of the expression (end of input, newline, scanner error)
    tNAME,      // field or function name, possibly table.field
    tINTEGER,
    tREAL,
    tTIME,      // _..._ time constant
    tTEXT,      // quoted text
    tNULL,
    tREGEX,     // /.../ after =~ or !~; the compiled node in Token.node
    tOR,
    tAND,
    tREL,       // == != < <= > >=, operator code in Token.code
    tLIKE,
    tUNLIKE,
    tSHR,
    tSHL,
    tPIPE,      // [|
    tQUESTION,
    tASSIGN,
    tDOT,       // . alone: concatenation
    tCHAR,      // any other single byte, in Token.code
};

struct Token {
    Tok tok = tEND;
    int code = 0;
    std::string text;  // the name, the text or pattern collected, or the source spelling
    long ival = 0;
    double dval = 0.0;
    Node node;         // tREGEX only
};

// Reads tokens from the caller's text and from included files.
class Scanner {
  public:
    // errors counts the scanner's own failures (bad patterns, includes,
    // over-long texts); each also ends the input.
    Scanner(const char *text, int &errors);
    ~Scanner();
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;

    Token next();
    // Text of the token scanned last ("" at the end).
    const std::string &token_text() const { return last_text_; }
    // The caller's text just before the read position, for messages.
    std::string context() const;

  private:
    struct Source {
        const char *data = nullptr;
        size_t len = 0;
        size_t pos = 0;
        int fd = -1;          // an include file; -1 for the caller's text
        std::string buf;      // what has been read of it and not consumed
        bool eof = false;
        long saved_line = 0;  // line of the including input
    };

    int peek(size_t k);            // byte k ahead in the current input, or -1 at its end
    void advance(size_t n);
    bool fill(size_t need);        // read from an include until need bytes are ahead
    void pop_include();
    Token end_input();             // a failure ends the expression
    Token make(Tok tok, size_t length, int code = 0);
    Token scan_number(size_t digits);
    Token scan_quoted(int quote);
    Token scan_pattern();
    bool include(const std::string &name);

    const char *text_;
    int &errors_;
    std::vector<Source> inputs_;   // the caller's text, then open includes
    long line_ = 1;
    bool after_match_ = false;
    bool ended_ = false;
    std::string last_text_;
};

// One compile: the scanner and whether the parse has failed.
struct Compile {
    explicit Compile(Scanner &s) : scanner(s) {}
    Scanner &scanner;
    bool failed = false;

    // Reports message through DBX_error and fails the parse; only the
    // first failure is reported.
    void error(const std::string &message);
    // Reports message without failing.
    void warn(const std::string &message);
};

// The one reporter of the parser and its actions: "eval : MESSAGE" with
// the current token and the text before the read position.
void DBX_error(const Scanner &scanner, const std::string &message);

// The parse: the tree of one expression followed by the end of input,
// or none after a reported failure.
Node parse_expression(Compile &c);

// Production actions.  Each takes its operands and gives the new node,
// or none after reporting why (c.failed is then set).
Node act_binary(Compile &c, int op, Node left, Node right);
Node act_negative(Compile &c, Node operand);
Node act_match(Compile &c, int op, Node left, Node pattern);
Node act_conditional(Compile &c, Node condition, Node yes, Node no);
Node act_words(Compile &c, int kind, std::vector<Node> words);
Node act_field(Compile &c, const std::string &name);
Node act_assign(Compile &c, const std::string &name, Node value);
Node act_call(Compile &c, const std::string &name, std::vector<Node> args);
Node act_constant(const Token &t);

}  // namespace lg_expr
