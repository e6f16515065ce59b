// What the database-service files share: the id counters' settings and the
// one helper that turns a database pointer into its open Database.
#pragma once

#include "p_resolve.h"

namespace lg_services {

// The largest value an id may take, and the value from which a warning
// says that renumbering is due.
constexpr long kIdLimit = 99999998;
constexpr long kIdWarning = 99989998;

// Attempts at the id server before the process gives up, and the default
// wait between them in seconds ($DBIDS_RETRY_WAIT overrides it).
constexpr int kServerAttempts = 12;
constexpr double kServerWait = 5.0;
// The default limit in seconds on one attempt's connect and on its wait for
// the answer ($DBIDS_TIMEOUT overrides it).
constexpr double kServerPatience = 10.0;

// The Database db names, or null (nothing registered).
inline Database *database_of(Dbptr db) { return lg_resolve::database_at(db.database); }

// Database.lastids holds, per id name, the largest value this process
// knows to be taken (found in the defining table, or received since),
// stored as value + 1 so that 0 is never a null pointer.
inline bool known_last(Arr *lastids, const char *name, long *value) {
    void *stored = getarr(lastids, name);
    if (!stored) return false;
    *value = static_cast<long>(reinterpret_cast<intptr_t>(stored)) - 1;
    return true;
}
inline void set_known_last(Arr *lastids, const char *name, long value) {
    setarr(lastids, name, reinterpret_cast<void *>(static_cast<intptr_t>(value) + 1));
}

// Reads the reply of an id server: a decimal number of at most 31 digits
// ended by a zero byte or by the end of the reply.  false for anything
// else (empty, a sign, other characters, too long).
bool parse_server_reply(const char *reply, size_t length, long *value);

}  // namespace lg_services
