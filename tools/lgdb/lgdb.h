// The lgdb command: its table of subcommands with their help text, the
// parsed arguments a subcommand receives, and what the subcommands share
// (opening what they name, messages, columns, expression values).
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"

namespace lgdb {

// Exit statuses of every subcommand.
constexpr int kOk = 0;
constexpr int kBadData = 1;   // something named or read was wrong
constexpr int kBadUsage = 2;  // the command line was wrong

struct Option {
    const char *name;   // "--where"
    const char *value;  // placeholder of its value ("EXPR"), or nullptr for a flag
    const char *help;
    bool repeatable = false;  // may be given more than once (Args::values)
    const char *alias = nullptr;  // another spelling ("-r" for "--reverse"), read as the name
};

struct Args;

// One subcommand.  Its help, its usage line, the man page and docs/lgdb.md
// are all printed from these texts.
struct Command {
    const char *name;
    const char *synopsis;     // what follows "lgdb NAME" in the usage line
    const char *summary;      // one line
    const char *description;  // paragraphs separated by blank lines
    std::vector<Option> options;
    std::vector<const char *> examples;  // command lines, run as written by the docs test
    int min_args, max_args;              // positional arguments; max -1 for no limit
    int (*run)(const Args &);
};

// The arguments after the subcommand's name, options taken out.  has,
// value and values take a name of command's option table (value and
// values one that takes a value); any other name is a mistake in lgdb's
// code, which ends lgdb with an internal error rather than read as an
// option not given.
struct Args {
    const Command *command = nullptr;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // in the order given; "" for flags
    bool has(const char *name) const;
    // The value of an option that takes one, or nullptr when it was not given.
    const char *value(const char *name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(const char *name) const;
};

const std::vector<Command> &commands();
const Command *find_command(const std::string &name);

// Splits argv (after the subcommand's name) into args; on a bad command
// line prints the reason and the usage to standard error and returns
// false.  "--" ends the options; --help and -h are left to the caller.
bool parse_args(const Command &command, int argc, char **argv, Args *args);

// Help texts: one subcommand's, the overview, the usage line.
void print_help(FILE *f, const Command &command);
void print_overview(FILE *f);
void print_usage(FILE *f, const Command &command);
// The whole manual as a man page, and as Markdown (docs/lgdb.md).
void print_man(FILE *f);
void print_markdown(FILE *f);
// A bad command line: "lgdb: MESSAGE", the usage and where to read more.
int usage_error(const Command &command, const std::string &message);

// Every message registered in the error log, each as one line after
// "lgdb: "; the log is cleared.
void print_messages(FILE *f);

// The library's messages (one line each) as lgdb prints them: those that
// name the library's internals (the routine that read a time, a sort key's
// index type) said in the user's words, the rest as they are.
std::vector<std::string> in_users_words(const std::vector<std::string> &lines);

// The names among candidates nearest to name, as "; did you mean X?"
// to end a message with, or "" when none is near.
std::string did_you_mean(const std::string &name, const std::vector<std::string> &candidates);

int cmd_help(const Args &args);
int cmd_host(const Args &args);
int cmd_time(const Args &args);
int cmd_tables(const Args &args);
int cmd_schema(const Args &args);
int cmd_show(const Args &args);
int cmd_count(const Args &args);
int cmd_summary(const Args &args);
int cmd_eval(const Args &args);
int cmd_verify(const Args &args);
int cmd_find(const Args &args);
int cmd_index(const Args &args);
int cmd_join(const Args &args);
int cmd_subset(const Args &args);
int cmd_sort(const Args &args);
int cmd_separate(const Args &args);
int cmd_sever(const Args &args);
int cmd_unjoin(const Args &args);
int cmd_process(const Args &args);


/* ------------------------------------------------------------------ */
int cmd_nextid(const Args &args);
int cmd_add(const Args &args);
int cmd_remark(const Args &args);
int cmd_fixids(const Args &args);
int cmd_dump(const Args &args);
int cmd_merge(const Args &args);
int cmd_create(const Args &args);

// The locking mode lgdb create writes, from --locks and --idserver (either
// may be nullptr) and whether the new database's directory is on a
// network file system: status kOk with locks set ("local" when none was
// asked), or kBadUsage or kBadData with the reason in message.
struct CreateLocking {
    int status = kOk;
    std::string locks, message;
};
CreateLocking create_locking(const char *locks, const char *idserver, bool network, const std::string &directory);
int cmd_copy(const Args &args);

// Whether a database named database would find the schema name, where
// the library looks for it; the schema directories searched (the
// folders of $SCHEMA_DIR, else the data directories' schemas); and the
// names of the schemas they hold, sorted.
bool schema_found(const std::string &database, const std::string &name);
std::vector<std::string> schema_directories();
std::vector<std::string> known_schemas();

// "locking: MODE" for lgdb tables: local, none (with what that risks) or
// nfs with the id server.
std::string locking_line(Dbptr db);
// Says on standard error, once per run for each name, that database db
// (named name) has no locking and what parallel writers risk; nothing for
// a database with locks.
void note_no_locking(Dbptr db, const std::string &name);

// Opens database name read-write (it need not exist yet): 0, or 1 with the
// reason registered.
int open_for_update(const char *name, Dbptr *db);
// Opens DATABASE.TABLE read-write, *db then naming the table: 0, or 1 with
// the reason registered.
int open_table_for_update(const char *name, Dbptr *db);

// Opens database `name` read-only into *db: 0, or 1 with the reason
// registered, also when there is neither a descriptor nor a table file of
// that name.
int open_database(const char *name, Dbptr *db);
// Opens DATABASE.TABLE read-only, *db then naming the table and its file
// checked (check_table_file): 0, or 1 with the reason registered (an
// unknown table with the nearest names).
int open_table(const char *name, Dbptr *db);
// Splits DATABASE.TABLE at its last dot after the last slash: 0, or 1
// with the reason registered.
int split_table_name(const char *name, std::string &database, std::string &table);

// When *name, given for a DATABASE, is DATABASE.TABLE (the file of that
// table, or a table of its schema without a file): *name becomes the
// database, *table the table, and 1.  -1, with the reason registered, for
// no file named *name beside a database DATABASE whose schema lacks TABLE.
// Else 0, both untouched.
int database_of_table(std::string *name, std::string *table);

// The names of the tables of db's schema.
std::vector<std::string> table_names(Dbptr db);

// What a message calls table db: "table origin", or for a view "the view
// of origin, assoc and arrival" (never the view's made-up name).
std::string table_words(Dbptr db);
// Whether word is a name (letters, digits and _, one dot at most, as in
// origin.time) rather than an expression.
bool plain_name(const std::string &word);
// The fields of db under every name that finds them, for the nearest to a
// mistyped one: in a view both "origin.time" and "time".
std::vector<std::string> field_candidates(Dbptr db);
// Each of names that is a plain name must be a field of db: true, or
// false with "no field NAME in TABLE" + purpose (such as " to sort on")
// and the nearest names registered.  Expressions are left to the library.
bool check_field_names(Dbptr db, const std::vector<std::string> &names, const char *purpose);
// The name of field (found in db as name) that tells which one it is:
// name itself, or where the tables of a view share it the one chosen,
// qualified ("origin.time" of origin's and arrival's time).
std::string meant_field(Dbptr db, const std::string &name, Dbptr field);
// expression with each field name that tables of view db share written
// as the one meant ("strtime(time)" as "strtime(origin.time)").
std::string meant_fields(Dbptr db, const std::string &expression);
// The names of the functions of the expression language.
std::vector<std::string> function_names();

// The fields of key (dbPRIMARY_KEY or dbALTERNATE_KEY) of base table
// table, in the schema's order, a range "time::endtime" giving both of its
// fields; none when the table has no such key.
std::vector<std::string> key_fields(Dbptr table, int key);

// The value fields of table db in field order, named as dblookup finds
// them: in a view, where constituents share names, each qualified by the
// table that holds it ("site.lddate").
std::vector<std::string> field_names(Dbptr db);

// 1, with the reason registered, when the file of table db exists but is
// not a whole number of records, 2 when it is there but can't be read (no
// permission, a loop of symbolic links, a directory); the library reads
// both as empty.  Else 0 (also when the table has no file).
int check_table_file(Dbptr db);

// text with every control character (below 0x20, and 0x7f) written as an
// escape: \n, \r, \t or \xHH.
std::string escaped(const std::string &text);
// escaped(text) appended to out, for n bytes of text, and the columns
// display_width gives it, measured without making it.
void append_escaped(std::string &out, const char *text, size_t n);
size_t escaped_width(const char *text, size_t n);

// Each value of a repeatable option, cut at blanks and commas.
std::vector<std::string> words_of(const std::vector<std::string> &values);
// Sort keys: a value made only of names (letters, digits, _ . :) is a list
// of them split at blanks and commas ("sta time", "sta,time"); any other is
// one key, an expression ("mb * 2", "distance(lat, lon, 0, 0)").
std::vector<std::string> keys_of(const std::vector<std::string> &values);

// A whole number of at least 0 in text s, as a --limit or --max wants.
bool whole_number(const char *s, long *n);

// Compiles text against table db as dbex_compile does; on failure adds
// to the library's reason what the command knows: the field that was not
// found, the table it was looked for in and the nearest names.
int compile_expression(Dbptr db, const char *text, Expression **tree, int type);

// The value of a compiled expression on record db as text in the
// expression's own type: booleans true or false, times readable (or as
// epoch seconds when epoch is set).  False when it could not be evaluated.
bool expression_text(Dbptr db, Expression *tree, bool epoch, std::string *out);

// Whether a compiled expression assigns to a field anywhere (a := 1):
// evaluating it writes the record.
bool assigns(const Expression *tree);

// The columns text s takes on a terminal: characters, not bytes (a UTF-8
// letter takes one).
size_t display_width(const std::string &s);

// Cells printed in aligned columns two blanks apart: fit() lines first,
// then print() each; a column is flushed right when right[i] is set.
struct Columns {
    std::vector<size_t> width;
    std::vector<bool> right;
    void fit(const std::vector<std::string> &cells);
    void print(const std::vector<std::string> &cells) const;
    // The line print() writes, appended to out: append_cell for each cell
    // (n bytes of text, escaped first when escape is set), then end_line
    // with where the line began in out.
    void append_cell(size_t i, const char *text, size_t n, bool escape, std::string &out) const;
    static void end_line(std::string &out, size_t line_start);
};

}  // namespace lgdb
