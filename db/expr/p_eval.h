// What the expression files share: owning node pointers, the scanner's
// tokens and the Scanner, the per-compile context with its error reporter,
// the production actions, and the per-table field memory of field nodes.
#pragma once

#include <atomic>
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
    long serial;               // the serial of the relation the table id named
                               // when resolved: a view freed and its id (and
                               // memory) reused is a new table
    int64_t field;             // field id in that table, or dbINVALID
    long size;                 // the field's width (dbFIELD_SIZE), 0 when unknown
    int type;                  // the field's type (dbFIELD_TYPE), dbINVALID when unknown
    Exbinding *next;
};

extern "C" {

// The field id of node's name (an exFIELD or exNULL node) in db's table,
// looked up with dblookup the first time that table is met and remembered
// in the node after.  dbINVALID when the name is no field of the table or
// db names no table.  Safe to call from many threads on one node.
int64_t exfield_bind(Expression *node, Dbptr db);

// The whole remembered entry for node's name in db's table (field id,
// width and type), made as exfield_bind makes it; 0 when db names no
// table.  The entry lives as long as the tree.
const Exbinding *exfield_binding(Expression *node, Dbptr db);

}  // extern "C"

namespace lg_expr {

// Limits: characters of one quoted text or pattern (the scanner's
// 8192-byte buffer with its terminator), nesting of the parse, and
// include files open at once.
constexpr int kMaxTextLength = 8191;

// What an expression that would run a program or read a file says while
// that is switched off (dbset, dbEXPR_NO_EXTERNAL).
inline constexpr const char *kExternalRefused =
    "is switched off in this process (dbEXPR_NO_EXTERNAL): expressions may not run programs or read files";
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
// ex_to_type on an owned node; none (the node freed) for a type outside
// 0 to 7, which the compiler's own tables never give.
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

// ---------------------------------------------------------------------
// Calling the function library
//
// The evaluator reaches an implementation through its LGFunctions row:
// dblf for real and time results and for aggregates, intf for boolean,
// integer and year-day results, strf for text results.  The row stores
// the pointer in the generic form of db.h; the evaluator casts it back to
// exactly one of the shapes below, chosen by the row's kind, type and
// argtype, so an implementation must have that shape (store it with
// lg_expr::as_dblf / as_intf / as_strf).
//
// An argument arrives in the representation of the row's argtype, to
// which the compiler has already converted it:
//   long         for dbBOOLEAN, dbINTEGER, dbYEARDAY
//   double       for dbREAL, dbTIME
//   const char * for dbSTRING: borrowed for the call only, never freed
//                or changed by the implementation
//
// Shapes, by kind (A is the argtype representation above):
//   exFUNCTION0    double f()                        real/time results
//   exFUNCTION1    long f(A) | double f(A) | char *f(A)    by result type
//   exFUNCTION2    double f(double, double)          real/time result
//                  long f(double, double)            integer result
//                  char *f(double, double)           text result, real args
//                  char *f(const char *, const char *)  text result, text args
//   exFUNCTION3    double f(double, double, double)  real/time, real args
//                  double f(const char *, const char *, const char *)
//                  char *f(double, double, double)   text, real args
//                  char *f(const char *, const char *, const char *)
//                  long f(double, double, double)    integer, real args
//   exFUNCTION4    double f(double, double, double, double)
//   exPATSUB       char *f(const char *text, regex_t *pattern,
//                          const char *replacement)
//   exDBFUNCTION0  long f(Dbptr) | double f(Dbptr) | char *f(Dbptr)
//   exDBFUNCTION1  long f(Dbptr, long) | long f(Dbptr, double)   integer
//                  char *f(Dbptr, double) | char *f(Dbptr, const char *)
//                  double f(Dbptr, long | double | const char *)  real/time
//   exAGGREGATE    double f(Dbptr db, Expression *argument)
// The Dbptr is the record being evaluated, by value.  Any other
// combination is refused by the evaluator with the library's
// "unrecognized argument type ..." / "unimplemented argument type ..."
// messages and one counted failure; so is a row whose pointer is null
// ("function %s has no implementation\n").
//
// Results.  A text result is a new allocation (malloc family: lg_malloc,
// lg_strdup) that the evaluator takes over and frees with free() when the
// evaluation ends; never return a constant or a borrowed text.  A null
// text counts one failure and reads as the empty text.
//
// Failures.  Implementations never print.  To make the enclosing
// evaluation fail, register a message with elog_log if there is one to
// give and add one to Db_ex_err (the count of the evaluation running in
// this thread); the value returned is still used as the node's value.
// An aggregate evaluates its argument with
//   _dbex_eval(record_db, argument, 0, &value)   (value: double, since
//   every aggregate's argtype is real)
// which keeps its own count: it saves Db_ex_err, counts from 0 and puts
// the saved count back before returning, so after a failed record (result
// dbINVALID) the implementation adds its one failure with Db_ex_err++.
// Every implementation may run in many threads at once; remembered state
// is per thread.
// ---------------------------------------------------------------------

namespace lg_expr {

// The generic pointer forms of a Function row, from an implementation of
// one of the shapes above (by way of void (*)(void), the one form a
// function pointer converts to without a cast-function-type warning).
template <class F>
inline double (*as_dblf(F *f))(void) {
    return reinterpret_cast<double (*)(void)>(reinterpret_cast<void (*)(void)>(f));
}
template <class F>
inline long (*as_intf(F *f))(void) {
    return reinterpret_cast<long (*)(void)>(reinterpret_cast<void (*)(void)>(f));
}
template <class F>
inline char *(*as_strf(F *f))(void) {
    return reinterpret_cast<char *(*)(void)>(reinterpret_cast<void (*)(void)>(f));
}

}  // namespace lg_expr


// ---------------------------------------------------------------------
// The evaluator's pieces (the walk, conversions, calls, Exec).
// ---------------------------------------------------------------------

namespace lg_expr {

// A function pointer in another function pointer type, by way of
// void (*)(void) as above.
template <class To, class From>
inline To fn_cast(From f) {
    return reinterpret_cast<To>(reinterpret_cast<void (*)(void)>(f));
}

// The types a value holds as a long (Exvalue.i) and as a double (.d).
inline bool is_integer_type(int type) { return type == dbBOOLEAN || type == dbINTEGER || type == dbYEARDAY; }
inline bool is_real_type(int type) { return type == dbREAL || type == dbTIME; }

// A value holding a number of the evaluator's two numeric kinds.
inline Exvalue of_long(long i) {
    Exvalue v;
    v.i = i;
    return v;
}
inline Exvalue of_double(double d) {
    Exvalue v;
    v.d = d;
    return v;
}

// Trees nest this deep at most where the walk has to recurse (right
// operands, branches, arguments); left-leaning chains, which may be as
// long as the text, are walked without recursion.
constexpr int kMaxEvalDepth = 20000;

// The process-wide trace flag of dbex_debug.
extern std::atomic<int> Exdebug;

// One evaluation: the record, the set flag, and the texts made on the way,
// all released with it.  The failure count is Db_ex_err (per thread, saved
// and restored around a nested evaluation).
struct Evaluation {
    Evaluation(Dbptr record, int set) : db(record), setflag(set) {}
    ~Evaluation();
    Evaluation(const Evaluation &) = delete;
    Evaluation &operator=(const Evaluation &) = delete;

    // Takes over a malloc'ed text; returns it.
    char *keep(char *text);
    // Room for n bytes that lives as long as the evaluation: from a small
    // buffer inside it while that lasts (short texts cost no allocation),
    // else from the heap.
    char *room(size_t n);
    // Frees text now when it is one of the evaluation's heap texts (an
    // operand its operator has finished with), so that a long chain holds
    // no more than the values in use; anything else is left alone.
    void release(const char *text);
    // Counts one failure.
    static void fail() { Db_ex_err++; }

    Dbptr db;
    int setflag;
    int depth = 0;
    bool reported_no_value = false;  // one "no value" message per evaluation
    std::vector<char *> temporaries;
    size_t arena_used = 0;
    alignas(16) char arena[512];
};

// The value of node (types 1 to 6 in their representation; a text is
// borrowed from the tree or the evaluation).  Failures are counted, with
// a placeholder value given.
Exvalue eval_node(Evaluation &ev, Expression *node);
// The value of a conversion node from the value of its source.
Exvalue eval_conversion(Evaluation &ev, Expression *node, Exvalue from);
// A function call node (every exFUNCTION, exDBFUNCTION, exPATSUB and
// exAGGREGATE kind); arguments are evaluated here.
Exvalue eval_call(Evaluation &ev, Expression *node);
// An Exec node: the command's output.
Exvalue eval_exec(Evaluation &ev, Expression *node);
// The failure value of a node of type: -2147483648, +infinity or null.
Exvalue failure_value(int type);
// The placeholder a failed node of type hands on: as failure_value, but
// the empty text for texts so that the walk can go on.
Exvalue placeholder(int type);
// The type's name in messages ("dbINTEGER", ..., "** Unknown **").
const char *type_name(int type);
// Counts a failure with the registered message "expression has no value: WHAT".
Exvalue no_value(Evaluation &ev, Expression *node, const std::string &what);

}  // namespace lg_expr
