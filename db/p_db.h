// The private records of the library (Database, Schema, Attribute, Relation,
// Field, RelRef, Table), the process-wide registry of open databases, and
// the constructors and release calls shared by every subsystem.
#pragma once

#include <pthread.h>
#include <stddef.h>

#include "lg/db.h"
#include "lg/host.h"

// Slots of the registry: database ids run 0..DB_MAX_DATABASES-1.
#define DB_MAX_DATABASES 1000

// Bytes of a Dbptr stored in a view row or a dbDBPTR field.
#define DB_DBPTR_SIZE 32

// The key component type of a field named exactly "offdate" in a key
// pattern: its value reads as an integer (dbd2c) and is keyed as the last
// second of its day.
#define DB_OFFDATE_TYPE (-357)

struct Dbindex;  // an index of a table (keys subsystem)

extern "C" {

// The locking modes of a database's table files (Database.locks): none, a
// lockf lock on the table file itself, or one on a lock file beside it.
enum : int { DB_LOCKS_NONE = 0, DB_LOCKS_LOCAL = -1, DB_LOCKS_NFS = -2 };

// One open database.
struct Database {
    char *name;         // the path given to dbopen, as given
    long id;            // registry slot, -1 until registered
    char *schema_list;  // schema name from the descriptor or the default
    Schema *schema;     // compiled for this database alone (owned)
    char *dbpath;       // search path for table files
    char *path;         // absolute path of name
    char *dir;          // directory part of path
    char *openperm;     // "r" or "r+"
    int locks;          // DB_LOCKS_NONE, DB_LOCKS_LOCAL or DB_LOCKS_NFS
    char *idserver;     // id server address, or 0 for none
    char *desc;         // from the descriptor; db_nullstr when absent
    char *detail;
    Arr *lastids;       // id counters of dbnextid; made empty, values not freed
    Tbl *tables_tbl;    // Table by table id; an entry made on first use
    Arr *files;         // table name -> file path (values owned), made on first request
    pthread_mutex_t tables_mutex;   // the set-up lock of its tables (p_resolve.h)
    Tbl *retired_tables;    // tables_tbl lists replaced by longer ones, kept
                            // for readers until the database is released
    char *private_dir;      // dbtmp's directory of the database's files,
                            // removed with it (owned); 0 otherwise
};

struct Schema {
    char *name;         // the name asked for, then that of the Schema statement
    char *path;         // the name asked for
    char *ext;          // extension directory, or 0
    char *desc;
    char *detail;
    long id;            // -1
    char *timedate;     // attribute stamped with the time of change, or 0
    long attrs_count;   // attributes added so far; gives each its id
    long dbs_count;     // 0
    Arr *attrs_root;    // name -> Attribute (owned)
    Tbl *attrs_tbl;     // attribute names in order of definition (not owned)
    Arr *links_arr;     // attribute name -> name of the relation that Defines it (not owned)
    Arr *rels_root;     // name -> Relation
    Tbl *rels_tbl;      // Relation by id (owned); 0 in a freed slot
    Tbl *relnames_tbl;  // relation names by id (not owned); db_nullstr for a freed id
    Tbl *alltables;     // relation and extension file names (own copies)
    int added;          // 0 while the schema files compile, then 1
};

// A column definition shared by every relation that uses it.
struct Attribute {
    char *name;
    long id;            // order of definition, -1 before it is added
    long size;          // width in characters (bytes for binary types)
    int type;           // field type code, -1 before it is set
    long added;         // the schema's added at the time
    char *null;         // null value text, or 0
    char *fmt;          // printf format
    char *range;        // range expression text
    char *units;
    char *desc;
    char *detail;
    char *base_table;   // relation that Defines this attribute (not owned)
    Tbl *relations;     // names of relations using it (not owned)
};

// A base table, transient table or view definition.
struct Relation {
    char *name;
    long id;            // relation id = table id, -1 before it is added
    char fldsep;        // after each field but the last; 0 for none
    char recsep;        // after the record; 0 for none
    long size;          // record length, separators included
    long added;         // the schema's added at the time
    char *null;         // null record (size + 1 bytes), made when needed
    char *like;         // name of the relation this one is Like (a copy)
    long transient;     // nonzero: records live only in memory
    long view;          // 0 table; nonzero view (1, then a row-count hint)
    long direct;        // 1 when it has attributes of its own
    long fields_count;  // value fields
    long all_fields_count;  // fields_count + rels_count table fields
    Arr *fields_root;   // name -> Field
    Tbl *fields_tbl;    // Field by field id (owned)
    Tbl *fieldnames_tbl;    // value field names by id (not owned)
    Tbl *fieldlist;     // names of the Fields clause (owned)
    long rels_count;    // constituents (RelRef entries)
    Tbl *relnames_tbl;  // constituent relation names (not owned)
    Tbl *relref_tbl;    // RelRef entries (owned)
    Tbl *primary_keys;  // key field names; default db_empty_keys;
    Tbl *alternate_keys;    //   owned
    Tbl *foreign_keys;
    Tbl *other_key;     // computed by dbquery on demand, 0 until then
    char *unique_name;  // attribute named by Defines, or 0
    char *desc;         // db_nullstr by default
    char *detail;
    long serial;        // unique in the process, given when the record is
                        // made: a relation freed and replaced by another at
                        // the same id, even at the same address, differs in it
};

// One addressable field of a relation.
struct Field {
    long id;            // index in its own relation (the constituent's for a copy)
    long disp;          // byte offset; for a view field its constituent's slot
    long relid;         // relation whose record holds the value
    long tableref;      // 0 attribute value, 1 stored Dbptr to a constituent
    union {
        Attribute *attr;    // tableref 0
        Relation *rel;      // tableref 1
    } ref;
};

// One constituent of a relation.
struct RelRef {
    Relation *rel;
    long id_offset;     // field id at which its copied fields begin
    long reftype;       // DB_REFTYPE_VIEW or DB_REFTYPE_SELF
    long disp;          // its slot in a view row; 0 for DB_REFTYPE_SELF
};

#define DB_REFTYPE_VIEW 2  // a constituent of a view
#define DB_REFTYPE_SELF 3  // a relation's own fields

// The open data of one relation in one database.
struct Table {
    char *name;         // the relation's name (not owned)
    long id;            // -1 until set
    Relation *rel;
    char *creation;     // creation history; db_nullstr when empty
    Arr *index_arr;     // index name -> Dbindex (owned)
    long count;         // records
    char *path;         // table file path
    char *dir;          // its directory
    int fd;             // -1 when not open
    size_t size;        // bytes of record data present
    size_t maxsize;     // bytes allocated for an in-memory table; 0 mapped
    char *data;         // mapped file or memory buffer; 0 until first use
    char *lockfile;     // lock file path (nfs locking), made when needed
    int lockfd;         // -1 when none
    long writeable;
    struct Dbindex *dbindex;    // not set by any operation
    long *tr_database;  // not set by any operation; freed when present
    long *tr_table;
    char *scratch;      // scratch record (size + 1 bytes), made when needed
    int rewrite_swept;  // a dead rewriter's fresh file looked for (table_rewrite.h)
    pthread_mutex_t file_mutex;     // its file and mapping change under it:
                                    // opening, remapping, appending
};

// A view row: one Dbptr {database, constituent table, dbALL, record} per
// constituent, rels_count of them back to back (32 bytes each).
typedef Dbptr Db_view_row_entry;

// ---------------------------------------------------------------------------
// The registry.  DB_global_mutex guards Database_List, Databases_root,
// Database_Id and Schemas_tbl (lookups, slot search, appends); nothing
// else in it is locked.

extern Database *Database_List[DB_MAX_DATABASES];
extern Arr *Databases_root;      // name as given and absolute path -> Database
extern int Database_Id;          // where the next free-slot search starts
extern long Db_Count;            // counter of generated "View%ld" names
extern Tbl *Schemas_tbl;         // every schema compiled at open
extern char *Default_dbpath;     // table path when the descriptor gives none
// Schema name used when neither descriptor nor environment gives one.
// Starts as static storage: replace it only with db_set_default_schema.
extern char *Default_schema;
extern pthread_mutex_t DB_global_mutex;
extern int Db_dbmatches_update_index;   // 0 or -1 (dbset, dbmatches)
// db_noisy_fini and db_nullstr are declared in lg/db.h.

// Describes a stored Dbptr (a table field): type dbDBPTR, size 32.
extern Attribute *p_dbptr;

// The one empty key list every new relation starts with; never freed,
// never appended to.
extern Tbl *db_empty_keys;

// Replaces Default_schema with a copy of name (the old text released
// unless it is the initial one).
void db_set_default_schema(const char *name);

// ---------------------------------------------------------------------------
// Constructors: new zero-filled records with their defaults.  Memory
// exhaustion ends the process.

Database *new_database(void);
Schema *new_schema(void);
Attribute *new_attribute(void);
Relation *new_relation(void);
Field *new_field(void);
Table *new_table(void);

// ---------------------------------------------------------------------------
// Release.  Each takes 0 quietly.

int dbfree_attribute(Attribute *attribute);
int dbfree_field(Field *field);
int dbfree_relation(Relation *relation);
// 0, or dbINVALID when a close, sync or unmap failed (release completes).
int dbfree_table(Table *table);
// The bitwise or of its tables' results.  The schema is not released here.
int dbfree_database(Database *database);
void dbfree_schema(Schema *schema);

// Frees a text member unless it is 0 or db_nullstr.
void db_free_text(char *text);

// ---------------------------------------------------------------------------
// Names.  A table's file is named after its relation, so every path made
// from a relation name must stay in the directories of its database.

// Why name may not name a relation or attribute (a static text such as
// "holds a '/'"), or 0 when it may: it must hold no "/" and no control
// character, and be neither "." nor "..".
const char *db_name_fault(const char *name);

// A new text of name for messages: each control character it holds shown
// as \xHH, never raw.
char *db_shown_name(const char *name);

// ---------------------------------------------------------------------------
// Descriptors.

// Whether the n bytes at text read as a database descriptor: empty, the
// parameter-file form (a first byte "#"), or the plain form (a schema name
// of one word on the first line that is not empty, at most a table path
// on the next, no other line and no control character).  1 or 0.
int db_reads_as_descriptor(const char *text, size_t n);
// The same for the file at path: 0 when it can't be read, and for a plain
// text longer than the part a descriptor is read to.
int db_file_reads_as_descriptor(const char *path);

// ---------------------------------------------------------------------------
// Calls of other subsystems used by the core.

// Schema subsystem: a new schema compiled from the text found for
// schema_list next to databasename or in the schema directories; 0 after
// registering why.  Creates Schemas_tbl and Databases_root on first use.
Schema *open_schema(char *schema_list, char *databasename);

// Storage subsystem.
// Makes (when missing) and maps the Table of relation in database's
// tables_tbl; 0 or dbINVALID.  Leaves a Table in the slot either way.
int map_table(Database *database, Relation *relation, int createflag);
// Builds the null record of db's relation; 0, or dbINVALID.
int new_null(Dbptr db);
// Builds the scratch record of table.
void new_scratch(Dbptr db, Table *table);
// Removes the directory dbtmp made and the files in it; 0, or dbINVALID
// after registering what could not be removed.
int remove_private_dir(const char *dir);
// Finishes or undoes each change over several tables that a dead writer
// left where database's tables lie, when none of its locks is held now;
// for a database opened for writing.  Registers nothing: what can't be
// settled now is left to the next writer of its tables.
void settle_left_changes(Database *database);

// Keys subsystem: releases an index held in a table's index_arr.
void dbfree_index(struct Dbindex *index);

}  // extern "C"

static_assert(sizeof(Dbptr) == DB_DBPTR_SIZE, "a stored Dbptr is 32 bytes");
