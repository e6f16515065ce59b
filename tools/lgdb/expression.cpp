// Expressions as the subcommands use them: compiled with the command's
// own account of a name that was not found, and a value printed in the
// expression's type.
#include <cstdlib>
#include <regex>
#include <string>

#include "lg/db.h"
#include "lgdb.h"
#include "readable_time.h"

namespace lgdb {

// The mark taken before compiling keeps messages already in the log out of the search, so only
// what this compile added is matched. The hint is one more message in the log; the caller still
// gets the library's own result.
int compile_expression(Dbptr db, const char *text, Expression **tree, int type) {
    const int mark = elog_count();
    const int result = dbex_compile(db, const_cast<char *>(text), tree, type);
    if (result != dbINVALID) return result;
    // The compiler looks names up in the whole schema and says only that;
    // the table and the nearest of its fields are what a person needs.
    char *all = elog_string(elog_count() - mark);
    const std::string said = all ? all : "";
    std::free(all);
    // These follow the library's wording, and the bracketed part becomes m[1]: "field 'tme' not
    // found in database" gives tme. If neither matches, the library's reason stands alone.
    static const std::regex missing("field '([^']*)' not found in database");
    static const std::regex unknown("function not recognized: '([^']*)'");
    std::smatch m;
    if (std::regex_search(said, m, missing)) {
        const std::string name = m[1];
        elog_log(0, "in the expression '%s': no field %s in %s%s\n", text, name.c_str(), table_words(db).c_str(),
                 did_you_mean(name, field_candidates(db)).c_str());
    } else if (std::regex_search(said, m, unknown)) {
        const std::string name = m[1];
        elog_log(0, "in the expression '%s': no function %s (docs/expressions.md lists them)%s\n", text,
                 name.c_str(), did_you_mean(name, function_names()).c_str());
    }
    return result;
}

// dbex_eval gets only the address of v, so each case must declare v as the C type that its
// expression type yields: long, double or char pointer. When evaluation fails, *out keeps its
// earlier text.
bool expression_text(Dbptr db, Expression *tree, bool epoch, std::string *out) {
    char buf[64];
    switch (tree->type) {
    case dbBOOLEAN: {
        long v = 0;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) return false;
        *out = v ? "true" : "false";
        return true;
    }
    case dbINTEGER:
    case dbYEARDAY: {
        long v = 0;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) return false;
        *out = std::to_string(v);
        return true;
    }
    case dbREAL: {
        double v = 0;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) return false;
        *out = strdbl(v, buf);
        return true;
    }
    case dbTIME: {
        double v = 0;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) return false;
        if (epoch) {
            std::snprintf(buf, sizeof buf, "%.5f", v);
            *out = buf;
            return true;
        }
        // append_readable_time adds to the end of the string, so text left from an earlier record
        // has to go first.
        out->clear();
        append_readable_time(v, *out);
        return true;
    }
    // Types not named above are read as a string, which is freed here once copied; a null one
    // becomes empty text.
    default: {
        char *v = nullptr;
        if (dbex_eval(db, tree, 0, &v) == dbINVALID) return false;
        *out = v ? v : "";
        std::free(v);
        return true;
    }
    }
}

// Searches the whole tree, since an assignment may sit below the root: in (a := 1) + 2 the root is
// the addition.
bool assigns(const Expression *tree) {
    if (!tree) return false;
    if (tree->kind == exOPERATOR && tree->value.i == exASSIGN) return true;
    if (assigns(tree->left) || assigns(tree->right) || assigns(tree->x3) || assigns(tree->x4)) return true;
    if (tree->expr_tbl) {
        const long n = maxtbl(tree->expr_tbl);
        for (long i = 0; i < n; i++)
            if (assigns(static_cast<const Expression *>(gettbl(tree->expr_tbl, i)))) return true;
    }
    return false;
}

}  // namespace lgdb
