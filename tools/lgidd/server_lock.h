// The lock that makes lgidd the one id server of its database: two servers
// of one database count apart and hand out the same ids, whatever counter
// files they keep.
#pragma once

#include <string>

namespace lgidd {

// The lock file of database: beside the descriptor, with links followed,
// so that every path to one database names one lock file.
std::string server_lock_path(const std::string &database);

// Takes an exclusive lock on the lock file of database, without waiting,
// and writes this server's pid and host into it; the lock is held until
// the process ends.  false with why set when another server holds it (why
// says which, from what it wrote there) or the file can't be made, opened
// or locked.
bool hold_server_lock(const std::string &database, std::string &why);

}  // namespace lgidd
