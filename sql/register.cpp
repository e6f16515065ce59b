// Registering everything on a connection: the module "lg" with the
// connection's count of records handed over, lg_visited() that reads it
// (tests and users see how much a query touched), lg_attach, and the
// library's functions.
#include "lg_sqlite.h"
#include "sql_functions.h"
#include "vtab.h"

namespace lg_sql {

namespace {

// The count is read through the same Connection that register_all gives the module, so the answer
// covers the cursors of the whole connection and not one statement.
void visited_fn(sqlite3_context *context, int, sqlite3_value **) {
    auto *connection = static_cast<Connection *>(sqlite3_user_data(context));
    sqlite3_result_int64(context, connection->visited);
}

// Registered for one and two arguments only, so argv[0] is there in every call and argv[1] exactly
// when argc is 2.
void attach_fn(sqlite3_context *context, int argc, sqlite3_value **argv) {
    const unsigned char *path = sqlite3_value_text(argv[0]);
    if (!path || !*path) {
        sqlite3_result_error(context, "lg_attach takes the path of a database", -1);
        return;
    }
    bool write = false;
    if (argc == 2) {
        const unsigned char *option = sqlite3_value_text(argv[1]);
        // The word is compared without regard to case, so 'WRITE' works too. A NULL option leaves
        // write false and is reported as an error instead of attaching for reading.
        write = option && sqlite3_stricmp(reinterpret_cast<const char *>(option), "write") == 0;
        if (!write) {
            sqlite3_result_error(context, "lg_attach takes (DATABASE) or (DATABASE, 'write')", -1);
            return;
        }
    }
    char *error = nullptr;
    const int made =
        attach_database(sqlite3_context_db_handle(context), reinterpret_cast<const char *>(path), write, &error);
    if (made < 0) {
        // SQLite copies the message, so it can be freed right after; sqlite3_free takes a null
        // pointer as well.
        sqlite3_result_error(context, error ? error : "lg_attach failed", -1);
        sqlite3_free(error);
        return;
    }
    sqlite3_result_int(context, made);
}

void free_connection(void *p) { delete static_cast<Connection *>(p); }

}  // namespace

int register_all(sqlite3 *db) {
    auto *connection = new Connection;
    // The module owns the Connection. SQLite calls free_connection when the module goes away and
    // also when this registration fails, so the early return must not delete it.
    int rc = sqlite3_create_module_v2(db, "lg", lg_module(), connection, free_connection);
    if (rc != SQLITE_OK) return rc;
    // The function only borrows the Connection: a destructor given here too would delete it twice.
    rc =
        sqlite3_create_function_v2(db, "lg_visited", 0, SQLITE_UTF8, connection, visited_fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    for (int args : {1, 2}) {
        // SQLITE_DIRECTONLY keeps lg_attach out of triggers, views and other schema expressions;
        // it runs only from top-level SQL.
        rc = sqlite3_create_function_v2(db, "lg_attach", args, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, attach_fn,
                                        nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return register_functions(db);
}

}  // namespace lg_sql
