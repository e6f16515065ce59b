// Reading the module's arguments.
#include "module_args.h"

#include <cctype>

namespace lg_sql {

std::string unquoted(const std::string &arg) {
    size_t b = 0, e = arg.size();
    while (b < e && std::isspace(static_cast<unsigned char>(arg[b]))) b++;
    while (e > b && std::isspace(static_cast<unsigned char>(arg[e - 1]))) e--;
    std::string s = arg.substr(b, e - b);
    // A lone quote character can't be both opening and closing, so it is returned as it is.
    if (s.size() < 2) return s;
    const char open = s.front();
    char close = 0;
    if (open == '\'' || open == '"' || open == '`') close = open;
    else if (open == '[') close = ']';
    // Without a matching closing quote the argument counts as bare and keeps its characters.
    if (!close || s.back() != close) return s;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); i++) {
        out += s[i];
        // 'it''s' gives it's. The bound i + 2 keeps the closing quote from being taken as the
        // second of a pair; brackets have no doubling.
        if (close != ']' && s[i] == close && i + 2 < s.size() && s[i + 1] == close) i++;
    }
    return out;
}

bool parse_module_args(const std::vector<std::string> &args, ModuleArgs *out, std::string *error) {
    const char *usage = "lg takes (DATABASE, TABLE) or (DATABASE, TABLE, write)";
    if (args.size() < 2 || args.size() > 3) {
        *error = usage;
        return false;
    }
    out->database = unquoted(args[0]);
    out->table = unquoted(args[1]);
    // Checked after unquoting, so '' is refused like a blank argument.
    if (out->database.empty() || out->table.empty()) {
        *error = std::string(usage) + ": the database and the table may not be empty";
        return false;
    }
    if (args.size() == 3) {
        std::string option = unquoted(args[2]);
        // Makes WRITE and 'Write' equal to write; the error below shows the option as the user
        // typed it.
        for (char &c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (option != "write") {
            *error = std::string(usage) + ", not '" + unquoted(args[2]) + "'";
            return false;
        }
        out->write = true;
    }
    return true;
}

}  // namespace lg_sql
