// The arguments of CREATE VIRTUAL TABLE t USING lg(DATABASE, TABLE [, write]),
// each as written: bare, or quoted as an SQL string or identifier.
#pragma once

#include <string>
#include <vector>

namespace lg_sql {

struct ModuleArgs {
    std::string database;  // the path the user names, opened as given
    std::string table;
    bool write = false;
};

// An argument without its quotes ('...', "...", `...`, [...]), a doubled
// quote inside standing for one; blanks around it dropped.
std::string unquoted(const std::string &arg);

// false, with *error saying what is expected, for a wrong count or an
// option other than write.
bool parse_module_args(const std::vector<std::string> &args, ModuleArgs *out, std::string *error);

}  // namespace lg_sql
