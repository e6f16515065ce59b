// dbunfinished_changes: what the files of a database say of changes over
// several tables that were begun and not finished (change_files.h), for
// lgdb verify and anyone who wants to know before writing.  It reads the
// intents and touches nothing.
#include <cerrno>
#include <string>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/change_files.h"

namespace {

std::string tables_of(const lg_storage::Intent &intent) {
    std::string list;
    for (const std::string &table : intent.tables) list += (list.empty() ? "" : " ") + table;
    return list.empty() ? "(none named yet)" : list;
}

}  // namespace

extern "C" {

Tbl *dbunfinished_changes(Dbptr db) {
    Tbl *found = newtbl(0);
    Database *database = lg_resolve::database_at(db.database);
    if (!database) return found;
    for (const lg_storage::ChangePlace &place : lg_storage::places_of(database)) {
        const lg_storage::Intent intent = lg_storage::read_intent(place);
        if (intent.state == lg_storage::IntentState::none) continue;
        std::string what;
        switch (intent.state) {
        case lg_storage::IntentState::none: break;
        case lg_storage::IntentState::torn:
            what = "recorded in part (tables " + tables_of(intent) + "): the next writer undoes it";
            break;
        case lg_storage::IntentState::complete:
            what = "recorded whole (tables " + tables_of(intent) +
                   "): readers read the tables before it until the next writer finishes it";
            break;
        case lg_storage::IntentState::finished:
            what = "done (tables " + tables_of(intent) +
                   "): readers read the new tables, and the next writer removes the old files it kept";
            break;
        case lg_storage::IntentState::unknown:
            what = "recorded in a form this library can't read: no writer changes the tables beside it until it "
                   "is removed";
            break;
        }
        // Not left behind at all while its writer holds it.
        if (lg_storage::intent_held(place))
            what = "under way (tables " + tables_of(intent) + "): its writer is at work";
        const std::string line = "the change over several tables recorded in " + place.intent() + " is " + what;
        pushtbl(found, lg_strdup(line.c_str(), "dbunfinished_changes"));
    }
    errno = 0;
    return found;
}

}  // extern "C"
