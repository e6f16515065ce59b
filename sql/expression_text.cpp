// Writing SQL values into expression text.
#include "expression_text.h"

#include <cmath>
#include <cstdio>

namespace lg_sql {

std::string real_text(double v) {
    if (!std::isfinite(v)) return "";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string integer_text(long long v) { return std::to_string(v); }

bool text_constant(const std::string &s, std::string *out) {
    // Control bytes stay out of expression text, and so does byte 255,
    // which ends a quoted text as a quote does: a text holding one would
    // close its quotes early and read on as expression.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == 0xff) return false;
    // Runs without a single quote go in single quotes, runs of single
    // quotes in double quotes.
    std::string text;
    size_t i = 0;
    do {
        const bool quotes = i < s.size() && s[i] == '\'';
        size_t j = i;
        while (j < s.size() && (s[j] == '\'') == quotes) j++;
        if (!text.empty()) text += " . ";
        const char q = quotes ? '"' : '\'';
        text += q + s.substr(i, j - i) + q;
        i = j;
    } while (i < s.size());
    *out = text;
    return true;
}

std::string comparison_text(const Column &column, int op, const Operand &value) {
    const char *spelling = nullptr;
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            spelling = " == ";
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
            spelling = " > ";
            break;
        case SQLITE_INDEX_CONSTRAINT_GE:
            spelling = " >= ";
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
            spelling = " < ";
            break;
        case SQLITE_INDEX_CONSTRAINT_LE:
            spelling = " <= ";
            break;
        default:
            return "";
    }
    std::string constant;
    switch (value.kind) {
        case Operand::integer:
            constant = integer_text(value.i);
            break;
        case Operand::real:
            constant = real_text(value.d);
            break;
        case Operand::text:
            if (!text_constant(value.s, &constant)) return "";
            break;
        case Operand::none:
            return "";
    }
    if (constant.empty()) return "";
    if (value.kind == Operand::text) constant = "(" + constant + ")";
    return column.name + spelling + constant;
}

}  // namespace lg_sql
