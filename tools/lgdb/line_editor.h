// Line editing and history for lgdb's SQL shell, kept apart from the
// library's headers, whose names readline's headers would clash with.
#pragma once

#include <string>

namespace lgdb {

// Reads a line from the terminal with editing, after prompt: false at the
// end of input.
bool edit_line(const char *prompt, std::string *line);
// History: loaded from and saved to file (nothing for ""), and a line
// added.
void load_history(const std::string &file);
void save_history(const std::string &file);
void remember_line(const std::string &line);

}  // namespace lgdb
