// dbnextid and find_lastid: the next value of an id name, never below the
// largest value the defining table already holds.  One mutex serialises the
// requests of a process, so that threads never race on the counters cache.
#include <mutex>

#include "services/p_services.h"

namespace {

std::mutex id_requests;

}  // namespace

extern "C" {

long find_lastid(Dbptr db, char *name) {
    Arr *links = nullptr;
    if (dbquery(db, dbLINK_FIELDS, &links) < 0 || !links) return 0;
    char *defining = static_cast<char *>(getarr(links, name));
    if (!defining) return 0;
    Dbptr table = dblookup(db, nullptr, defining, name, nullptr);
    if (table.table < 0 || table.field < 0) return 0;
    table.field = dbALL;
    long count = 0;
    if (dbquery(table, dbRECORD_COUNT, &count) < 0) return 0;
    long largest = 0;
    for (table.record = 0; table.record < count; table.record++) {
        long value = 0;
        if (dbgetv(table, nullptr, name, &value, nullptr) == 0 && value > largest) largest = value;
    }
    return largest;
}

long dbnextid(Dbptr db, char *name) {
    if (!name || !*name) return -1;
    std::lock_guard<std::mutex> serial(id_requests);
    Arr *lastids = nullptr;
    if (dbquery(db, dbLASTIDS, &lastids) < 0 || !lastids) return -1;
    long known = 0;
    long min = -1;
    if (!lg_services::known_last(lastids, name, &known)) {
        known = find_lastid(db, name);
        lg_services::set_known_last(lastids, name, known);
        min = known;
    }
    // A server's answer must lie above every value this process has seen
    // for the name, not only above the table's on the first request.
    Database *database = lg_services::database_of(db);
    if (database && database->idserver && *database->idserver) min = known;
    const long id = incrid(db, name, min);
    if (id < 0) return -1;
    if (id > known) lg_services::set_known_last(lastids, name, id);
    return check_last_id(name, id);
}

}  // extern "C"
