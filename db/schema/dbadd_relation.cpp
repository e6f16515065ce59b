// Adding a relation to a schema: its id, the placement of its fields in the
// record, its constituents when it names other relations (flattened to base
// relations), its table fields, and its entries in the schema's tables.
#include <cstdlib>
#include <cstring>

#include "p_host.h"
#include "schema/p_schema.h"

namespace {

RelRef *new_relref(Relation *rel, long id_offset, long reftype, long disp) {
    RelRef *r = static_cast<RelRef *>(lg_calloc(1, sizeof(RelRef), "RelRef"));
    r->rel = rel;
    r->id_offset = id_offset;
    r->reftype = reftype;
    r->disp = disp;
    return r;
}

Field *make_field(long id, long disp, long relid, long tableref) {
    Field *f = new_field();
    f->id = id;
    f->disp = disp;
    f->relid = relid;
    f->tableref = tableref;
    return f;
}

// The constituents of constituent relation `rel` become constituents of
// `relation`, each in a Dbptr slot of its own, with copies of the fields it
// holds itself.
void add_constituent(Relation *relation, Relation *rel, long &offset, long &field_id) {
    relation->view = 1;
    offset = align_long(offset);
    for (long i = 0; i < maxtbl(rel->relref_tbl); i++) {
        RelRef *ref = static_cast<RelRef *>(gettbl(rel->relref_tbl, i));
        Relation *base = ref->rel;
        pushtbl(relation->relref_tbl, new_relref(base, field_id, DB_REFTYPE_VIEW, offset));
        pushtbl(relation->relnames_tbl, base->name);
        for (long k = 0; k < base->fields_count; k++) {
            Field *f = static_cast<Field *>(gettbl(base->fields_tbl, k));
            // A relation with fields of its own and constituents holds copies
            // of its constituents' fields too; those come with the
            // constituents' own entries.  Taking them here as well would
            // double them at every level of nesting.
            if (f->relid != base->id) continue;
            Field *copy = new_field();
            *copy = *f;
            copy->disp = offset;
            copy->relid = base->id;
            pushtbl(relation->fields_tbl, copy);
            pushtbl(relation->fieldnames_tbl, f->ref.attr->name);
            field_id++;
        }
        offset += DB_DBPTR_SIZE;
    }
}

// The schema's list of all table names gains the relation's name.  It is
// inserted, not stored over, at the id: past the relation names the list
// holds extension file names, which must not be lost.
void note_in_alltables(Schema *schema, Relation *relation) {
    Tbl *all = schema->alltables;
    for (long i = 0; i < maxtbl(all); i++)
        if (std::strcmp(static_cast<char *>(gettbl(all, i)), relation->name) == 0) return;
    char *copy = lg_strdup(relation->name, "alltables");
    if (relation->id < maxtbl(all))
        instbl(all, relation->id, copy);
    else
        settbl(all, relation->id, copy);
}

}  // namespace

extern "C" {

int dbadd_relation(Schema *schema, Relation *relation) {
    int result = 0;
    relation->id = dbnext_free_relation_id(schema);
    relation->added = schema->added;
    if (std::strcmp(relation->name, "Anonymous") == 0) {
        std::free(relation->name);
        relation->name = new_anonymous_name();
    }

    long names = maxtbl(relation->fieldlist);
    long offset = 0;
    long field_id = 0;
    long sep = relation->fldsep ? 1 : 0;
    relation->fields_tbl = newtbl(names > 0 ? names : 1);
    relation->fieldnames_tbl = newtbl(names > 0 ? names : 1);
    for (long i = 0; i < names; i++) {
        char *name = static_cast<char *>(gettbl(relation->fieldlist, i));
        const char *dot = std::strchr(name, '.');
        const char *attr_name = dot ? dot + 1 : name;
        Relation *rel = static_cast<Relation *>(getarr(schema->rels_root, name));
        Attribute *attr;
        if (rel) {
            add_constituent(relation, rel, offset, field_id);
        } else if ((attr = static_cast<Attribute *>(getarr(schema->attrs_root, attr_name)))) {
            relation->direct = 1;
            Field *f = make_field(field_id, offset, relation->id, 0);
            f->ref.attr = attr;
            pushtbl(attr->relations, relation->name);
            pushtbl(relation->fields_tbl, f);
            pushtbl(relation->fieldnames_tbl, name);
            relation->fields_count++;
            offset += attr->size + sep;
            field_id++;
            if (setarr(relation->fields_root, name, f)) {
                elog_log(0, "Field %s used more than once in relation %s\n", attr->name, relation->name);
                result = dbINVALID;
            }
        } else {
            elog_log(0, "Attribute %s in relation %s not found\n", name, relation->name);
            result = dbINVALID;
        }
    }
    relation->fields_count = maxtbl(relation->fields_tbl);

    long slots_end = 0;  // end of the last Dbptr slot
    for (long i = 0; i < maxtbl(relation->relref_tbl); i++) {
        long end = static_cast<RelRef *>(gettbl(relation->relref_tbl, i))->disp + DB_DBPTR_SIZE;
        if (end > slots_end) slots_end = end;
    }
    if (relation->direct) {
        relation->size = offset - sep + (relation->recsep ? 1 : 0);
        // No separator follows a Dbptr slot: the record must still hold
        // the whole of the last one.
        if (relation->size < slots_end) relation->size = slots_end;
    } else {
        // A pure view's row is its Dbptr slots and nothing else, whatever
        // separators were declared: a shorter size would let rows overlap.
        relation->size = slots_end;
    }

    // Every table of the relation holds a null and a scratch record of this
    // size, and every write stages more copies: a relation past the bound
    // is refused before anything of the schema refers to it.
    if (relation->size > dbMAX_RECORD_SIZE) {
        elog_log(0, "relation %s: its record of %ld bytes is longer than the longest allowed, %ld\n",
                 relation->name, relation->size, static_cast<long>(dbMAX_RECORD_SIZE));
        dbfree_relation(relation);
        return dbINVALID;
    }

    if (getarr(schema->rels_root, relation->name))
        elog_log(0, "Duplicate relation %s in schema %s\n", relation->name, okstr(schema->name));
    setarr(schema->rels_root, relation->name, relation);
    settbl(schema->rels_tbl, relation->id, relation);
    settbl(schema->relnames_tbl, relation->id, relation->name);
    if (schema->alltables) note_in_alltables(schema, relation);

    if (relation->direct) unshifttbl(relation->relref_tbl, new_relref(relation, 0, DB_REFTYPE_SELF, 0));

    relation->rels_count = maxtbl(relation->relref_tbl);
    relation->all_fields_count = relation->fields_count + relation->rels_count;
    for (long i = 0; i < relation->rels_count; i++) {
        RelRef *ref = static_cast<RelRef *>(gettbl(relation->relref_tbl, i));
        Field *f = make_field(field_id++, ref->disp, relation->id, 1);
        f->ref.rel = ref->rel;
        pushtbl(relation->fields_tbl, f);
        if (ref->reftype == DB_REFTYPE_VIEW && !getarr(relation->fields_root, ref->rel->name))
            setarr(relation->fields_root, ref->rel->name, f);
    }

    verify_range_order(relation);

    if (relation->unique_name) {
        Field *f = static_cast<Field *>(getarr(relation->fields_root, relation->unique_name));
        // A constituent's table field is no attribute and defines nothing.
        if (!f || f->tableref != 0) {
            elog_log(0, "Defines field %s is not a field in relation %s\n", relation->unique_name, relation->name);
            result = dbINVALID;
        } else {
            f->ref.attr->base_table = relation->name;
            setarr(schema->links_arr, f->ref.attr->name, relation->name);
        }
    }
    return result;
}

}  // extern "C"
