// Compiling an expression text into a tree: the compile procedure under
// its process-wide mutex, the globals it leaves (Tree, Db_eval), and the
// one reporter of parser messages with where the text went wrong.
#include <mutex>

#include "expr/p_eval.h"

extern "C" {

Expression *Tree = nullptr;
Dbptr Db_eval = {dbINVALID, dbINVALID, dbINVALID, dbINVALID};

}  // extern "C"

namespace lg_expr {

namespace {

// Serialises compiles; always taken before any database lock.
std::mutex compile_mutex;

}  // namespace

void DBX_error(const Scanner &scanner, const std::string &message) {
    const std::string &token = scanner.token_text();
    std::string context = scanner.context();
    if (!token.empty())
        elog_log(0, "eval : %s\n\t near '%s' in '%s'\n", message.c_str(), token.c_str(), context.c_str());
    else if (!context.empty())
        elog_log(0, "eval : %s\n\t near '%s'\n", message.c_str(), context.c_str());
    else
        elog_log(0, "eval : %s", message.c_str());
}

void Compile::error(const std::string &message) {
    if (failed) return;
    failed = true;
    DBX_error(scanner, message);
}

void Compile::warn(const std::string &message) { DBX_error(scanner, message); }

}  // namespace lg_expr

extern "C" {

int dbex_compile(Dbptr db, char *s, Expression **n, int type) {
    using namespace lg_expr;
    std::lock_guard<std::mutex> hold(compile_mutex);
    const char *text = s ? s : "";
    Tree = nullptr;
    Db_eval = db;
    *n = nullptr;
    int errors = 0;
    Node root;
    {
        Scanner scanner(text, errors);
        Compile c(scanner);
        root = parse_expression(c);
    }
    if (!root || errors) return dbINVALID;
    int own = root->type;
    Tree = root.get();
    Expression *result = type ? ex_to_type(root.get(), type) : root.get();
    if (!result) {
        // A requested type outside the table: ex_to_type said so.
        Tree = nullptr;
        return dbINVALID;
    }
    static_cast<void>(root.release());
    if (own == 0) {
        dbex_free(result);
        Tree = nullptr;
        elog_log(0, "Expression could not be compiled: %s\n", text);
        return dbINVALID;
    }
    *n = result;
    return own;
}

}  // extern "C"
