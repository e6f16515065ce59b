// Fuzz target for the expression compiler: any bytes, taken as a terminated
// text after a first byte that picks the table and the requested type,
// compiled against a table of a css3.0 database; a failure must leave
// no tree and a registered reason, a success a tree whose every node is well
// formed and printable.  Includes reach only the fuzzer's own directory.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expr/result_type.h"
#include "lg/db.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string workdir;
const char *const kFiles[] = {"db", "sum", "line", "self", "chain", "comment"};

void remove_workdir() {
    for (const char *f : kFiles) unlink((workdir + "/" + f).c_str());
    rmdir(workdir.c_str());
}

void write(const std::string &name, const std::string &text) {
    FILE *f = fopen((workdir + "/" + name).c_str(), "w");
    check(f != nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

struct Setup {
    Dbptr db{};
    Dbptr tables[4]{};

    Setup() {
        char dir[] = "/tmp/lg-fuzz-expr-XXXXXX";
        check(mkdtemp(dir) != nullptr);
        workdir = dir;
        atexit(remove_workdir);
        write("db", "css3.0\n");
        write("sum", "nass +");
        write("line", "lat\nignored");
        write("self", "@" + workdir + "/self");
        write("chain", "@" + workdir + "/sum 1 +");
        write("comment", "ndef # to the end\n");
        unsetenv("SCHEMA_DIR");
        std::string path = workdir + "/db";
        check(dbopen(path.data(), const_cast<char *>("r"), &db) == 0);
        char extra[] = "Attribute bundle Dbptr ( 32 ) ;\nRelation grouped Fields ( lat bundle ) ;\n";
        check(dbcompile(db, extra) == 0);
        const char *names[] = {"origin", "arrival", "grouped"};
        for (int i = 0; i < 3; i++) tables[i] = dblookup(db, nullptr, const_cast<char *>(names[i]), nullptr, nullptr);
        tables[3] = db;  // a database without a table
        // The printer writes on standard output.
        check(freopen("/dev/null", "w", stdout) != nullptr);
        elog_clear_register(0);
    }
};

// An include could reach any file of the machine: a name without "/" is
// made one of the fuzzer's directory, and a word naming any other path
// loses its "@".
std::string confine_includes(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '@') {
            out.push_back(text[i]);
            continue;
        }
        size_t end = text.find_first_of(" \t\n", i + 1);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i + 1, end - i - 1);
        if (word.empty() || word.find('/') != std::string::npos) {
            out.push_back(word.empty() ? '@' : ' ');
            continue;
        }
        out += "@" + workdir + "/" + word;
        i = end - 1;
    }
    return out;
}

// The platform's regcomp copies the subexpression of every "+" and
// interval, so nested ones need memory exponential in their depth
// ("a+++...", "(a{999}){999}"): inputs that could hold such a pattern
// test regcomp, not the compiler, and are skipped.
bool heavy_pattern(const std::string &text) {
    if (text.find("=~") == std::string::npos && text.find("!~") == std::string::npos &&
        text.find("patsub") == std::string::npos)
        return false;
    long plus = 0, braces = 0;
    for (char c : text) {
        plus += c == '+';
        braces += c == '{';
    }
    return plus > 16 || braces > 1;
}

bool function_kind(int kind) {
    switch (kind) {
    case exFUNCTION0: case exFUNCTION1: case exFUNCTION2: case exFUNCTION3: case exFUNCTION4:
    case exPATSUB: case exDBFUNCTION0: case exDBFUNCTION1: case exAGGREGATE:
        return true;
    default:
        return false;
    }
}

void check_tree(Expression *root) {
    std::vector<Expression *> pending{root};
    while (!pending.empty()) {
        Expression *e = pending.back();
        pending.pop_back();
        check(e->type >= 0 && e->type <= exREGEXP);
        check(e->x4 == nullptr && e->binding == nullptr);
        if (function_kind(e->kind)) {
            check(e->value.i >= 0 && e->value.i < LGnfunctions);
            const Function &f = LGFunctions[e->value.i];
            check(f.kind == e->kind && f.type == e->type);
            if (e->kind == exPATSUB) check(e->left && e->right && e->x3 && e->right->type == exREGEXP);
            else check(maxtbl(e->expr_tbl) == f.lextype);
        } else {
            switch (e->kind) {
            case exIMMEDIATE:
                check(e->type != 0);
                if (e->type == dbSTRING) check(e->value.s != nullptr);
                if (e->type == exREGEXP) check(e->value.regexp != nullptr);
                break;
            case exOPERATOR:
                check(e->value.i >= exOR && e->value.i <= exSHIFTLEFT && e->left != nullptr);
                check((e->x3 != nullptr) == (e->value.i == exCONDITIONAL));
                check((e->right == nullptr) == (e->value.i == exNEGATIVE));
                if (e->value.i == exLIKE || e->value.i == exUNLIKE) check(e->right->type == exREGEXP);
                if (e->value.i == exASSIGN) check(e->right->kind == exFIELD);
                break;
            case exFIELD:
                check(e->value.s != nullptr && e->type >= dbBOOLEAN && e->type <= dbSTRING);
                break;
            case exCONVERSION:
                check(e->left != nullptr && e->value.i == e->left->type);
                break;
            case exNULL:
            case exEXEC:
            case exPIPE:
                break;
            default:
                check(false);
            }
        }
        for (Expression *c : {e->left, e->right, e->x3})
            if (c) pending.push_back(c);
        for (long i = 0; i < maxtbl(e->expr_tbl); i++) {
            auto *arg = static_cast<Expression *>(gettbl(e->expr_tbl, i));
            check(arg != nullptr);
            pending.push_back(arg);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Setup setup;
    // The first byte picks the requested type and the table; the rest is
    // the text.
    int pick = size > 0 ? data[0] : 0;
    int type = pick % 8;
    Dbptr on = setup.tables[(pick / 8) % 4];
    std::string text(size > 1 ? reinterpret_cast<const char *>(data) + 1 : "", size > 1 ? size - 1 : 0);
    text = confine_includes(text);
    if (heavy_pattern(text)) return 0;
    Expression *tree = nullptr;
    int status = dbex_compile(on, text.data(), &tree, type);
    if (status == dbINVALID) {
        check(tree == nullptr && Tree == nullptr);
        check(elog_count() > 0);
    } else {
        check(status >= dbBOOLEAN && status <= dbSTRING && tree != nullptr && Tree != nullptr);
        check(Tree->type == status);
        if (tree != Tree) check(tree->kind == exCONVERSION && tree->left == Tree && (tree->type == type || tree->type == 0));
        else check(type == 0 || lg_expr::type_convert[status][type] == 0);
        check_tree(tree);
        exshow_expression(tree, 1);
        dbex_free(tree);
    }
    elog_clear_register(0);
    return 0;
}
