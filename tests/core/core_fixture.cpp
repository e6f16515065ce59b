// The hand-built database of the core tests and the helpers for the error
// register and the environment (contracts in core_fixture.h).
#include "core_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace lgtest {

namespace {

// The name pointer is shared by the attribute, attrs_root and attrs_tbl, so it has to live as long
// as the schema does.
Attribute *attribute(Schema *schema, const char *name, int type, long size, const char *fmt,
                     const char *null) {
    Attribute *a = new_attribute();
    a->name = strdup(name);
    a->type = type;
    a->size = size;
    a->fmt = strdup(fmt);
    a->null = null ? strdup(null) : nullptr;
    a->id = schema->attrs_count++;
    // Copies the schema's value at the time of the call, so attributes made before the constructor
    // sets schema->added to 1 keep the earlier value.
    a->added = schema->added;
    setarr(schema->attrs_root, a->name, a);
    pushtbl(schema->attrs_tbl, a->name);
    return a;
}

// tableref decides how ref is read: nonzero means a Relation, zero an Attribute. The void pointer
// hides a mismatch from the compiler, so callers must pass the matching type.
Field *field(long id, long disp, long relid, long tableref, void *ref) {
    Field *f = new_field();
    f->id = id;
    f->disp = disp;
    f->relid = relid;
    f->tableref = tableref;
    if (tableref) f->ref.rel = static_cast<Relation *>(ref);
    else f->ref.attr = static_cast<Attribute *>(ref);
    return f;
}

RelRef *relref(Relation *rel, long id_offset, long reftype, long disp) {
    auto *r = static_cast<RelRef *>(calloc(1, sizeof(RelRef)));
    r->rel = rel;
    r->id_offset = id_offset;
    r->reftype = reftype;
    r->disp = disp;
    return r;
}

// A base relation of the given attributes with default separators.
Relation *base_relation(Schema *schema, const char *name, Attribute **attrs, int n) {
    Relation *r = new_relation();
    r->name = strdup(name);
    // The id is the next index in rels_tbl, so each relation must go through add_relation before
    // the next one is built, or both get the same id.
    r->id = maxtbl(schema->rels_tbl);
    r->direct = 1;
    r->fields_tbl = newtbl(n + 1);
    r->fieldnames_tbl = newtbl(n);
    r->fieldlist = newtbl(n);
    long disp = 0;
    for (int i = 0; i < n; i++) {
        Field *f = field(i, disp, r->id, 0, attrs[i]);
        pushtbl(r->fields_tbl, f);
        pushtbl(r->fieldnames_tbl, attrs[i]->name);
        pushtbl(r->fieldlist, strdup(attrs[i]->name));
        setarr(r->fields_root, attrs[i]->name, f);
        pushtbl(attrs[i]->relations, r->name);
        // The extra byte is the separator after each field: in site, sta starts at 0 and time at
        // 7.
        disp += attrs[i]->size + 1;
    }
    // The last field's separator byte is the record's newline, so disp is already the full length:
    // 6+1+17+1 = 25 for site, 9 for chan.
    r->size = disp - 1 + 1;
    r->fields_count = n;
    pushtbl(r->relref_tbl, relref(r, 0, DB_REFTYPE_SELF, 0));
    r->rels_count = 1;
    r->all_fields_count = n + 1;
    // The reference to the relation itself comes after the attribute fields with id n. It counts
    // in all_fields_count but not in fields_count, and has no entry in fieldnames_tbl.
    pushtbl(r->fields_tbl, field(n, 0, r->id, 1, r));
    return r;
}

// A pure view over base relations, flattened as the schema code lays it out.
Relation *view_relation(Schema *schema, const char *name, Relation **parts, int n) {
    Relation *v = new_relation();
    v->name = strdup(name);
    v->id = maxtbl(schema->rels_tbl);
    v->view = 10;
    v->transient = 1;
    v->fields_tbl = newtbl(8);
    v->fieldnames_tbl = newtbl(8);
    v->fieldlist = newtbl(n);
    long fid = 0;
    for (int k = 0; k < n; k++) {
        Relation *p = parts[k];
        pushtbl(v->fieldlist, strdup(p->name));
        // fid is the number of view fields laid out so far, so site gets offset 0 and chan offset
        // 2. The stride of 32 must equal the size of one Dbptr, because row() packs them back to
        // back.
        pushtbl(v->relref_tbl, relref(p, fid, DB_REFTYPE_VIEW, 32L * k));
        pushtbl(v->relnames_tbl, p->name);
        for (long i = 0; i < p->fields_count; i++) {
            auto *pf = static_cast<Field *>(gettbl(p->fields_tbl, i));
            // The field keeps its id and relid from the base relation, while disp locates the
            // Dbptr inside the view row. The chan field is at view index 2 but has id 0 and disp
            // 32.
            pushtbl(v->fields_tbl, field(pf->id, 32L * k, p->id, 0, pf->ref.attr));
            pushtbl(v->fieldnames_tbl, pf->ref.attr->name);
            fid++;
        }
    }
    v->fields_count = fid;
    v->rels_count = n;
    v->all_fields_count = fid + n;
    v->size = 32L * n;
    for (int k = 0; k < n; k++) {
        // Table references continue the numbering after the attribute fields, here 3 and 4, which
        // is why the counts are taken before this loop increments fid.
        Field *tf = field(fid++, 32L * k, v->id, 1, parts[k]);
        pushtbl(v->fields_tbl, tf);
        setarr(v->fields_root, parts[k]->name, tf);
    }
    return v;
}

void add_relation(Schema *schema, Relation *r) {
    setarr(schema->rels_root, r->name, r);
    settbl(schema->rels_tbl, r->id, r);
    settbl(schema->relnames_tbl, r->id, r->name);
    settbl(schema->alltables, r->id, strdup(r->name));
}

// The records must be whole multiples of r->size, since the division drops a partial record: 18
// bytes of chan data at 9 each give 2. The buffer has room for twice the data plus one record.
Table *memory_table(Relation *r, const std::string &records) {
    Table *t = new_table();
    t->name = r->name;
    t->id = r->id;
    t->rel = r;
    t->maxsize = records.size() * 2 + static_cast<size_t>(r->size);
    t->data = static_cast<char *>(calloc(1, t->maxsize));
    memcpy(t->data, records.data(), records.size());
    t->size = records.size();
    t->count = static_cast<long>(t->size) / r->size;
    t->writeable = 1;
    return t;
}

// The explicit length matters because the raw Dbptr bytes contain zeros that would end a C string
// early.
std::string row(long db, long t1, long r1, long t2, long r2) {
    Dbptr p[2] = {{db, t1, dbALL, r1}, {db, t2, dbALL, r2}};
    return std::string(reinterpret_cast<char *>(p), sizeof p);
}

}  // namespace

HandmadeDatabase::HandmadeDatabase(const TempDir &dir) {
    Schema *schema = new_schema();
    schema->name = strdup("handmade");
    schema->path = strdup("handmade");
    schema->alltables = newtbl(4);
    Attribute *sta = attribute(schema, "sta", dbSTRING, 6, "%-6s", "-");
    Attribute *time = attribute(schema, "time", dbTIME, 17, "%17.5f", "-9999999999.99900");
    Attribute *chan = attribute(schema, "chan", dbSTRING, 8, "%-8s", "-");
    schema->added = 1;

    Attribute *site_attrs[] = {sta, time};
    Relation *site = base_relation(schema, "site", site_attrs, 2);
    add_relation(schema, site);
    Attribute *chan_attrs[] = {chan};
    Relation *chanrel = base_relation(schema, "chan", chan_attrs, 1);
    chanrel->transient = 1;
    add_relation(schema, chanrel);
    Relation *parts[] = {site, chanrel};
    Relation *both = view_relation(schema, "both", parts, 2);
    add_relation(schema, both);

    database_ = new_database();
    std::string name = dir.file("handmade");
    database_->name = strdup(name.c_str());
    database_->path = strdup(name.c_str());
    database_->dir = strdup(dir.path().c_str());
    database_->schema_list = strdup("handmade");
    database_->dbpath = strdup("");
    database_->openperm = strdup("r+");
    database_->schema = schema;
    database_->tables_tbl = newtbl(6);

    // The lock covers both the search and the claim, so nobody else using this mutex can take the
    // slot in between.
    pthread_mutex_lock(&DB_global_mutex);
    for (int i = 0; i < DB_MAX_DATABASES && id_ < 0; i++) {
        // The search starts at Database_Id and wraps around, which also folds a value equal to
        // DB_MAX_DATABASES back to slot 0.
        int slot = (Database_Id + i) % DB_MAX_DATABASES;
        if (!Database_List[slot]) id_ = slot;
    }
    if (id_ >= 0) {
        database_->id = id_;
        Database_List[id_] = database_;
        if (!Databases_root) Databases_root = newarr(nullptr);
        setarr(Databases_root, database_->name, database_);
        Database_Id = static_cast<int>(id_ + 1);
    }
    pthread_mutex_unlock(&DB_global_mutex);
    // ADD_FAILURE records the failure without leaving the constructor, hence the return. The
    // tables stay unset, and the negative id_ keeps the destructor from calling close().
    if (id_ < 0) {
        ADD_FAILURE() << "no free registry slot for the handmade database";
        return;
    }

    // site: a real mapped file, so release syncs and unmaps it.
    std::string path = dir.file("handmade.site");
    // Each record: sta (6) + blank + time (17) + newline = 25 bytes.
    std::string records;
    const char *stas[] = {"AAK", "BBB", "CCC"};
    const char *times[] = {"100.00000", "200.00000", "300.00000"};
    for (int i = 0; i < 3; i++) {
        char rec[32];
        snprintf(rec, sizeof rec, "%-6s %17s\n", stas[i], times[i]);
        records += rec;
    }
    write_file(path, records);
    Table *site_table = new_table();
    site_table->name = site->name;
    site_table->id = site->id;
    site_table->rel = site;
    site_table->path = strdup(path.c_str());
    site_table->dir = strdup(dir.path().c_str());
    // A shared writable mapping needs a descriptor opened for both reading and writing.
    site_table->fd = open(path.c_str(), O_RDWR);
    site_table->size = records.size();
    site_table->data = static_cast<char *>(
        mmap(nullptr, site_table->size, PROT_READ | PROT_WRITE, MAP_SHARED, site_table->fd, 0));
    site_table->count = 3;
    site_table->writeable = 1;
    site_table->scratch = static_cast<char *>(calloc(1, site->size + 1));
    memset(site_table->scratch, ' ', site->size);
    site->null = static_cast<char *>(calloc(1, site->size + 1));
    // The null texts match those given to the attributes, and "-9999999999.99900" fills exactly 17
    // characters, so the 25 bytes and the terminator just fit.
    snprintf(site->null, site->size + 1, "%-6s %17.5f\n", "-", -9999999999.999);
    settbl(database_->tables_tbl, site->id, site_table);

    settbl(database_->tables_tbl, chanrel->id, memory_table(chanrel, "BHZ     \nBHN     \n"));

    // The rows join site record 0 with chan record 1, and site record 2 with chan record 0. They
    // embed id_, so the registry slot must be settled first, and the literals 0 and 1 must match
    // the ids of site and chan.
    Table *view = memory_table(both, row(id_, 0, 0, 1, 1) + row(id_, 0, 2, 1, 0));
    settbl(database_->tables_tbl, both->id, view);
    std::string null_row = row(id_, 0, dbNULL, 1, dbNULL);
    both->null = static_cast<char *>(calloc(1, both->size + 1));
    memcpy(both->null, null_row.data(), null_row.size());
}

HandmadeDatabase::~HandmadeDatabase() {
    if (!closed_ && id_ >= 0) close();
}

Relation *HandmadeDatabase::relation(long id) const {
    return static_cast<Relation *>(gettbl(database_->schema->rels_tbl, id));
}

Table *HandmadeDatabase::table(long id) const {
    return static_cast<Table *>(gettbl(database_->tables_tbl, id));
}

int HandmadeDatabase::close() {
    // Set before the call so that the destructor does not close a second time, whatever dbclose
    // returns.
    closed_ = true;
    return dbclose(ptr(dbALL, dbALL, dbALL));
}

}  // namespace lgtest
