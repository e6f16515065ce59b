// lgdb's commands over SQL (built when SQLite is there): sql, export and
// import.
#pragma once

#include "lgdb.h"

namespace lgdb {

int cmd_sql(const Args &args);
int cmd_export(const Args &args);
int cmd_import(const Args &args);

}  // namespace lgdb
