// check_last_id: the upper limits of ids, past which the catalogue must be
// renumbered (lgdb fixids) before more ids can be handed out.
#include "services/p_services.h"

extern "C" {

long check_last_id(char *name, long last_id) {
    // Ids are eight digits wide and the limit is where they run out; only
    // renumbering the catalogue makes room, so no caller can go on by itself.
    if (last_id > lg_services::kIdLimit)
        elog_die(0, "lastid for %s is too large: you must renumber using lgdb fixids now.", name);
    if (last_id > lg_services::kIdWarning)
        elog_complain(0, "lastid for %s is getting too big: please renumber using lgdb fixids", name);
    return last_id;
}

}  // extern "C"
