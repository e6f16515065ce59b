// The number of open databases, counted over the registry slots.
#include "p_db.h"

extern "C" {

int database_count(void) {
    int count = 0;
    pthread_mutex_lock(&DB_global_mutex);
    for (Database *database : Database_List)
        if (database) count++;
    pthread_mutex_unlock(&DB_global_mutex);
    return count;
}

}  // extern "C"
