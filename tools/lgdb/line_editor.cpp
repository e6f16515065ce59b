// The SQL shell's line editing, through readline.
#include "line_editor.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <cstdlib>

namespace lgdb {

bool edit_line(const char *prompt, std::string *line) {
    char *raw = readline(prompt);
    // Null is readline's end of input; line then keeps what it held, while an empty line comes
    // back as "" and true.
    if (!raw) return false;
    *line = raw;
    // readline allocates each line with malloc, so it is freed here once copied.
    std::free(raw);
    return true;
}

void load_history(const std::string &file) {
    using_history();
    if (!file.empty()) read_history(file.c_str());
}

void save_history(const std::string &file) {
    if (!file.empty()) write_history(file.c_str());
}

void remember_line(const std::string &line) { add_history(line.c_str()); }

}  // namespace lgdb
