// The process-wide state shared by every subsystem: the registry of open
// databases, the defaults, the shared empty text and key list, and the
// attribute that describes a stored database pointer.
#include <cstdlib>
#include <cstring>

#include "p_db.h"
#include "p_host.h"

namespace {

char nullstr_storage[1] = {'\0'};
char default_schema_initial[] = "css3.0";
char default_dbpath_initial[] = "";

// Never appended to: every relation shares it until it gets keys of its own.
Tbl empty_keys = {0, 0, static_cast<long>(sizeof(void *)), 0, nullptr};

char dbptr_name[] = "dbptr";
char dbptr_null[] = "-102 -102 -102 -102";
char dbptr_fmt[] = "%ld %ld %ld %ld";
char dbptr_desc[] = "pointer to a record of a constituent table";

Attribute dbptr_attribute = {
    dbptr_name, -1, DB_DBPTR_SIZE, dbDBPTR, 0, dbptr_null, dbptr_fmt,
    nullstr_storage, nullstr_storage, dbptr_desc, nullstr_storage, nullptr, nullptr,
};

}  // namespace

extern "C" {

char *db_nullstr = nullstr_storage;
int db_noisy_fini = 0;

Database *Database_List[DB_MAX_DATABASES];
Arr *Databases_root = nullptr;
int Database_Id = 0;
long Db_Count = 0;
Tbl *Schemas_tbl = nullptr;
char *Default_dbpath = default_dbpath_initial;
char *Default_schema = default_schema_initial;
pthread_mutex_t DB_global_mutex = PTHREAD_MUTEX_INITIALIZER;
int Db_dbmatches_update_index = 0;

Attribute *p_dbptr = &dbptr_attribute;
Tbl *db_empty_keys = &empty_keys;

void db_set_default_schema(const char *name) {
    char *old = Default_schema;
    Default_schema = lg_strdup(name ? name : "", "Default_schema");
    if (old != default_schema_initial) free(old);
}

void db_free_text(char *text) {
    if (text && text != db_nullstr) free(text);
}

}  // extern "C"
