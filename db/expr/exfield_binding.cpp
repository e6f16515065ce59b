// Remembering, in a field node, which field its name is in each table it
// is read from, so that evaluating one tree over many records looks the
// name up once per table; readers in other threads never wait.
#include <atomic>

#include "expr/p_eval.h"
#include "p_host.h"
#include "p_resolve.h"

extern "C" {

int64_t exfield_bind(Expression *node, Dbptr db) {
    const Exbinding *b = exfield_binding(node, db);
    return b ? b->field : dbINVALID;
}

const Exbinding *exfield_binding(Expression *node, Dbptr db) {
    const Relation *relation = lg_resolve::relation_at(lg_resolve::database_at(db.database), db.table);
    if (!relation || !node->value.s) return nullptr;
    std::atomic_ref<Exbinding *> head(node->binding);
    for (Exbinding *b = head.load(std::memory_order_acquire); b; b = b->next)
        if (b->database == db.database && b->table == db.table && b->serial == relation->serial) return b;
    Dbptr table = db;
    table.field = dbALL;
    Dbptr found = dblookup(table, nullptr, nullptr, node->value.s, nullptr);
    auto *b = static_cast<Exbinding *>(lg_calloc(1, sizeof(Exbinding), "Exbinding"));
    b->database = db.database;
    b->table = db.table;
    b->serial = relation->serial;
    b->field = found.field >= 0 ? found.field : dbINVALID;
    b->type = dbINVALID;
    // Width and type from the schema, without resolving the table (which
    // would open its file).
    if (b->field >= 0 && relation->fields_tbl) {
        const auto *field = static_cast<const Field *>(gettbl(relation->fields_tbl, b->field));
        if (field && !field->tableref && field->ref.attr) {
            b->size = field->ref.attr->size;
            b->type = field->ref.attr->type;
        }
    }
    // Two threads meeting a new table at once both add an entry; the
    // entries agree, and the list stays valid for every reader.
    b->next = head.load(std::memory_order_relaxed);
    while (!head.compare_exchange_weak(b->next, b, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return b;
}

}  // extern "C"
