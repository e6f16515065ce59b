// docs/expressions.md against the library: its list of functions is the
// function table (every name with its arguments and result type, nothing
// more), and every example in its tables has the value lgdb gives.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "demo_copy.h"
#include "lg/db.h"

namespace lgtest {
namespace {

// The cells of a Markdown table row, "\|" read as "|".
std::vector<std::string> cells_of(const std::string &line) {
    // A cell is stored only when its closing bar is reached, so the scan starts after the opening
    // bar and text behind the last bar is dropped. The row "| a | b\|c |" gives "a" and "b|c".
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); i++) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            i++;
        } else if (line[i] == '|') {
            // A cell of blanks only, or an empty one, finds no position at all and is stored as ""
            // instead of being cut.
            const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// The text between backquotes, or "" for a cell not wholly wrapped in them; the example test skips
// a row whose expression comes back empty.
std::string unquoted(const std::string &cell) {
    return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' ? cell.substr(1, cell.size() - 2) : "";
}

// The header stays an uncut line because the tests choose their tables by how it begins.
struct Table {
    std::string header;
    std::vector<std::vector<std::string>> rows;
};

std::vector<Table> tables_of(const std::string &text) {
    std::vector<Table> tables;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // A line that does not start with a bar ends the table, so the next line with a bar is
        // taken as a new header.
        if (line.rfind("|", 0) != 0) {
            inside = false;
            continue;
        }
        if (!inside) {
            tables.push_back({line, {}});
            inside = true;
        } else if (line.rfind("|---", 0) != 0) {
            tables.back().rows.push_back(cells_of(line));
        }
    }
    return tables;
}

// These words are compared as text with the result column of the document, so the two spellings
// must agree.
const char *type_word(int type) {
    switch (type) {
    case dbBOOLEAN: return "boolean";
    case dbINTEGER: return "integer";
    case dbREAL: return "real";
    case dbTIME: return "time";
    case dbYEARDAY: return "yearday";
    case dbSTRING: return "string";
    default: return "?";
    }
}

using Signature = std::tuple<std::string, int, std::string>;  // name, arguments, result

// What can be written, by the function table: plain rows as they are,
// generic rows with the argument count of their forms, and the forms the
// compiler substitutes under their written names.
std::set<Signature> writable_functions() {
    const std::vector<std::pair<std::string, std::string>> written = {
        {"%epoch2str", "epoch2str"}, {"%zepoch2str", "epoch2str"}, {"%dbfilename", "extfile"}, {"%dbextfile", "extfile"}};
    std::set<Signature> out;
    for (int i = 0; i < LGnfunctions; i++) {
        const Function &f = LGFunctions[i];
        std::string name = f.name;
        if (f.kind == exGENERIC) {
            // The row after a generic one is read as its first form, and supplies the argument
            // count and result type for the generic name.
            const Function &form = LGFunctions[i + 1];
            if (name[0] == '%') name = name == "%MAX" ? "max" : "min";
            out.insert({name, form.lextype, type_word(form.type)});
            continue;
        }
        // Other names with a leading % count only when listed in written. Two of them may share a
        // written name; the set then keeps equal signatures once.
        if (name[0] == '%') {
            for (const auto &[table_name, as_written] : written)
                if (name == table_name) out.insert({as_written, f.lextype, type_word(f.type)});
            continue;
        }
        out.insert({name, f.lextype, type_word(f.type)});
    }
    return out;
}

// Arguments are counted by commas: "f(a, b)" has one comma, so 1 + 1 = 2, while "f()" has only
// blanks or nothing between its parentheses and gives 0.
Signature signature_of(const std::string &call, const std::string &result) {
    const size_t open = call.find('(');
    const std::string args = call.substr(open + 1, call.rfind(')') - open - 1);
    int n = args.find_first_not_of(' ') == std::string::npos ? 0 : 1;
    for (char c : args) n += c == ',';
    return {call.substr(0, open), n, result};
}

std::string first_value(const DemoCopy &demo, const std::string &expression) {
    // eval can print a line for each of many records; only the first is compared. EXPECT is used
    // because ASSERT can't return from a function that has a value.
    const Outcome run = lgdb({"eval", demo.db() + ".origin", expression});
    EXPECT_EQ(run.status, 0) << expression << "\n" << run.err;
    const auto lines = lines_of(run.out);
    return lines.empty() ? "" : lines[0];
}

TEST(DocsExpressions, TheFunctionListIsTheFunctionTable) {
    std::set<Signature> documented;
    for (const Table &t : tables_of(read_file(source_path("docs/expressions.md")))) {
        if (t.header.rfind("| function |", 0) != 0) continue;
        for (const auto &row : t.rows) {
            // signature_of and row[1] rely on these two checks: a full row and a call with an
            // opening parenthesis.
            ASSERT_EQ(row.size(), 5u) << row[0];
            const std::string call = unquoted(row[0]);
            ASSERT_NE(call.find('('), std::string::npos) << row[0];
            // insert reports false for a signature already present. The same name with another
            // argument count or result is a separate entry.
            EXPECT_TRUE(documented.insert(signature_of(call, row[1])).second) << call << " is listed twice";
        }
    }
    const std::set<Signature> table = writable_functions();
    // Comparing in both directions names each function the document lacks and each one it lists in
    // vain.
    for (const Signature &s : table)
        EXPECT_TRUE(documented.count(s)) << std::get<0>(s) << " with " << std::get<1>(s) << " arguments, giving "
                                         << std::get<2>(s) << ", is not documented";
    for (const Signature &s : documented)
        EXPECT_TRUE(table.count(s)) << std::get<0>(s) << " with " << std::get<1>(s) << " arguments, giving "
                                    << std::get<2>(s) << ", is documented but not in the function table";
}

TEST(DocsExpressions, EveryExampleHasTheValueShown) {
    DemoCopy demo;
    int examples = 0;
    for (const Table &t : tables_of(read_file(source_path("docs/expressions.md")))) {
        const bool functions = t.header.rfind("| function |", 0) == 0;
        const bool values = t.header.rfind("| expression | value on the first origin", 0) == 0;
        if (!functions && !values) continue;
        for (const auto &row : t.rows) {
            // Function tables hold the example in the fourth cell and its value, in backquotes, in
            // the fifth. Value tables hold the expression first and the bare value second.
            const std::string expression = unquoted(row[functions ? 3 : 0]);
            const std::string value = functions ? unquoted(row[4]) : row[1];
            if (expression.empty()) continue;  // depends on the moment or on a join
            EXPECT_EQ(first_value(demo, expression), value) << expression;
            examples++;
        }
    }
    // Without this, changed headers would make the loop skip its tables and the test pass with
    // nothing compared.
    EXPECT_GT(examples, 60) << "the tables of examples were not found";
}

}  // namespace
}  // namespace lgtest
