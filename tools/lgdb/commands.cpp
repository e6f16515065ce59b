// The table of lgdb's subcommands and their help texts.  `lgdb help`, a
// subcommand's --help, the man page and docs/lgdb.md are all printed from
// it, so a new option is documented by adding it here.
#include <cstring>

#include "lgdb.h"
#if defined(LGDB_SQL)
#include "sql_commands.h"
#endif

namespace lgdb {

// Declared here in namespace lgdb, and before the unnamed namespace opens, so that the table's
// last entry but one can refer to the function defined in the other file. Inside the unnamed
// namespace the same declaration would name a different function, and the program would not link.
int cmd_serve(const Args &args);  // serve/serve_command.cpp

namespace {

// An option is written by position: its name, the placeholder for its value, its help text, then,
// where needed, whether it may be repeated and a short form. Entries with a short form therefore
// spell out the false before it, as --reverse does with false, "-r". The three constants here are
// options that several commands share; this one is used by show, count and summary, so a change of
// wording reaches the help of all three.
const Option kWhere = {"--where", "EXPR", "only the records for which the expression EXPR is true"};
// Shared by show, summary, eval and, when LGDB_SQL is defined, sql. The text has to hold for each
// of them: it mentions json because show, summary and sql can print it, though eval has no
// --format.
const Option kNull = {"--null", "TEXT", "print values that are null as TEXT (json prints them as null whatever the text)"};
// The nullptr where the others have a placeholder marks an option that takes no value. Only show
// and eval list it; summary takes --null but not this one, so its help does not offer computing
// with stored nulls.
const Option kStoredNulls = {"--stored-nulls", nullptr,
                             "print null values as the fields store them (-999.00, -1, -) and compute with them"};

}  // namespace

// An entry holds, in order: the name, the operands as the usage shows them, a one-line summary,
// the long text, the options, the example command lines, the least and the most operands, and the
// function to run. A most of -1 means no upper limit, as for every usage ending in "...". The
// limits are not derived from the usage text, so the two must be changed together: remark, with
// its optional [TEXT], has 2 and 3, while schema shows one operand but allows 2, because it also
// reads DATABASE TABLE as two arguments.
const std::vector<Command> &commands() {
    // Adjacent literals join with nothing between them, so a piece must end in a blank where the
    // sentence goes on, and a lost comma silently merges two fields or two examples. "\n\n"
    // separates paragraphs; "\\n" in the process example keeps the backslash for the shell's
    // printf. Examples build on earlier ones: join makes mydemo/demo.linked, which separate, sever
    // and unjoin read; create makes picks, which copy and merge add to; export writes demo.sqlite,
    // which import reads. Moving or renaming one of these breaks the examples that follow it.
    // Those that change the demo data first copy it to mydemo.
    static const std::vector<Command> table = {
        {"tables", "DATABASE", "each table of the schema: records, record size and file",
         "Lists every table of the database's schema with its number of records, the size of one record in "
         "bytes and the file that holds it, or \"absent\" when the table has no file yet. Views and transient "
         "tables show as in memory. A file whose length is not a whole number of records shows as invalid and "
         "makes the exit status 1. DATABASE.TABLE lists the tables of that table's database, as schema, "
         "verify and nextid read it too.",
         {},
         {"lgdb tables examples/demo/demo"},
         1, 1, cmd_tables},
        {"schema", "DATABASE[.TABLE]", "the schema's tables and attributes, or one table's fields and keys",
         "Without TABLE: the schema's name and description, each table with its number of fields, primary key "
         "and description, then every attribute with its type, width, print format, null value, units and "
         "description. With TABLE: that table's fields in record order, the same columns, and its keys. "
         "DATABASE TABLE, as two arguments, is read as DATABASE.TABLE.",
         {},
         {"lgdb schema examples/demo/demo.origin"},
         1, 2, cmd_schema},
        {"show", "DATABASE.TABLE|- [COLUMN...]", "the records of a table, as columns, lines, csv, tsv or json",
         "Prints the records of a table in record order, every field or the COLUMNs named. A COLUMN is a "
         "field name or an expression such as 'strtime(time)' or 'distance(lat, lon, 0, 0)' (quote it for the "
         "shell); docs/expressions.md describes the language. Time fields print readably (UTC) unless --epoch "
         "is given; a null value prints as the field stores it unless --null says otherwise. For - it prints "
         "the view read from standard input, as lgdb join, subset and sort write it. In a view, a name that two "
         "of its tables hold (time, of origin and of arrival) means the first table's, and the header says "
         "which, as origin.time (in an expression too: strtime(origin.time)); TABLE.FIELD, such as "
         "arrival.time, names the other.\n\n"
         "With --join and --where, each operand of an && at the top of the condition that reads fields of one "
         "of the joined tables alone (a name only that table holds, or TABLE.FIELD) keeps the records of that "
         "table before it is joined, so that the join makes only rows that can be kept: --where 'delta < 30' "
         "over origin, assoc and arrival joins the assoc records within 30 degrees only. The rows, and their "
         "order, are those of the whole join kept where the condition holds. An operand stays after the joins "
         "when it reads a name two of the tables hold (orid, time: write origin.orid to move it), fields of "
         "two tables, or calls a function that reads more than its arguments (arrival(), null(), abspath(), "
         "now()); a condition with || at the top is one operand, and one with ?: at the top stays whole. "
         "Nothing moves when the condition calls an aggregate (count, sum, min or max "
         "of one argument, the _table forms) or record(), which read the joined view, and an operand after "
         "one that stays and may fail to evaluate (anything but comparisons of numeric fields and numbers) "
         "stays too.\n\n"
         "Records are printed as they are read, so a pipe into head ends at once; in columns the widths are "
         "fitted to the first thousand records. On a terminal, a listing longer than the terminal goes through "
         "the pager $PAGER (less -S when PAGER is unset and less is installed; an empty PAGER: none). Rows wider "
         "than the terminal (its size, else $COLUMNS) print in lines instead of columns, with one line on "
         "standard error saying so, unless --format columns is given; never when output is not a terminal.",
         {kWhere,
          {"--format", "FORMAT",
           "columns (aligned, the default), lines (one 'name = value' line per field, names flushed right, a "
           "blank line between records), csv (quoted as RFC 4180), tsv, or json (one object per line)"},
          {"--no-header", nullptr, "no line of column names (columns, csv, tsv)"},
          kNull,
          kStoredNulls,
          {"--limit", "N", "stop after N printed records"},
          {"--epoch", nullptr, "print times as seconds since 1970 instead of readably"},
          {"--join", "TABLE", "join each record with its partners in TABLE on the keys the schema gives (repeatable, in order)", true},
          {"--sort", "KEY", "sort on KEY, a field or an expression such as 'mb * 2' (repeatable; blanks or commas separate keys that are only field names: 'sta time')", true},
          {"--reverse", nullptr, "with --sort: reverse the order", false, "-r"},
          {"--unique", nullptr, "with --sort: keep one record of each key value", false, "-u"},
          {"--group", "FIELD", "one row per run of equal FIELD values (repeatable), after sorting on them, with its count", true},
           {"--no-pager", nullptr, "on a terminal too, print the listing straight, without the pager"}},
         {"lgdb show examples/demo/demo.origin orid time lat lon mb",
          "lgdb show examples/demo/demo.arrival sta iphase 'strtime(time)' --where 'iphase == \"S\"' --limit 5",
          "lgdb show examples/demo/demo.site sta staname lat lon --format csv"},
         1, -1, cmd_show},
        {"count", "DATABASE.TABLE|-", "the number of records of a table",
         "Prints one number: the records of the table (or of the view read from standard input, for -), or with --where those for which the expression is true.",
         {kWhere},
         {"lgdb count examples/demo/demo.arrival --where 'iphase == \"P\"'"},
         1, 1, cmd_count},
        {"summary", "DATABASE.TABLE|- [NAME=]EXPR...", "counts, means, spreads, extremes and percentiles, by group",
         "Groups the records of the table (or of the view read from standard input, for -) by the values of the "
         "--by expressions, such as strdate(time) for days or 'floor(mb * 2) / 2' for half-unit magnitude bins, "
         "in the order of those values (a null value last), or takes them all as one group. For each group and "
         "each EXPR it prints one row: the group's values, the EXPR's name, the records of the group (count), how "
         "many of them give EXPR a value (values), and the mean, the standard deviation (sd, dividing by values - "
         "1), the minimum and maximum of those values and the percentiles asked for, read between the two "
         "nearest ranks. With no EXPR one row per group gives its count.\n\n"
         "Null values are left out of everything but count: a field holding its null value, and an expression "
         "that reads one, as lgdb show tells them (an expression that mentions NULL decides for itself). A "
         "statistic of no values, or a deviation of one, is null. A boolean counts 1 when true, so its mean is "
         "the share of true values; a text has values, min and max (in byte order) only; the statistics of a "
         "time are times, its deviation seconds.\n\n"
         "An EXPR or a --by expression written NAME=EXPR is named NAME in the output (NAME of letters, digits "
         "and _), else by its text. Numbers are rounded to the decimals of the field's print format for a real "
         "field, to the millisecond for times, or to six significant digits, unless --precision says otherwise; "
         "groups are made on the exact values.",
         {{"--by", "[NAME=]EXPR", "group by the value of EXPR (repeatable, the first deciding first)", true},
          kWhere,
          {"--join", "TABLE", "join each record with its partners in TABLE first, as lgdb show --join does (repeatable)", true},
          {"--percentiles", "LIST", "also these percentiles, numbers from 0 to 100 separated by commas, such as 50,90"},
          {"--precision", "N", "print every statistic and real value with N decimals"},
          {"--format", "FORMAT", "columns (aligned, the default), lines, csv, tsv or json (one object per line)"},
          {"--no-header", nullptr, "no line of column names (columns, csv, tsv)"},
          kNull,
          {"--epoch", nullptr, "print times as seconds since 1970 instead of readably"}},
         {"lgdb summary examples/demo/demo.origin mb depth --percentiles 50,90",
          "lgdb summary examples/demo/demo.arrival amp --by sta --where 'iphase == \"P\"' --percentiles 50",
          "lgdb summary examples/demo/demo.origin mb --by 'day=strdate(time)' --by 'bin=floor(mb * 2) / 2' --format csv"},
         1, -1, cmd_summary},
        {"join", "DATABASE.TABLE|- TABLE...", "a table joined with other tables in turn, as a view for the next command",
         "Joins the table (or the view read from standard input, for -) with each TABLE of its database in "
         "turn, pairing records on the keys the schema gives the two. The result is a view: written as a saved "
         "view to standard output when that is a pipe or a file, for the next command to read as -, and printed "
         "when standard output is a terminal, as lgdb show prints it but in the fields a person reads first: "
         "for each table of the view its primary and alternate keys and its time, sta, phase, iphase, lat, lon, "
         "depth, mb and delta, an id or sta the tables share only once; then a line on standard error says how "
         "to see the rest (pipe the view into lgdb show -, which shows every field, or lgdb show - FIELD...). "
         "Written to DATABASE.NAME, the view is found "
         "by that name as a table, as in lgdb show DATABASE.NAME. A saved view names records by number, so "
         "it is refused once a table file has been written after it (reading - does not check this).\n\n"
         "Grouping makes a table that lives only in the process that made it: it cannot be handed on, so "
         "it stays lgdb show --group.",
         {{"--outer", nullptr, "keep the records that have no partner, beside the other table's null record"}},
         {"lgdb join examples/demo/demo.origin assoc arrival | lgdb show - sta iphase delta --limit 5",
          "cp -r examples/demo/. mydemo", "lgdb join mydemo/demo.origin assoc arrival > mydemo/demo.linked"},
         2, -1, cmd_join},
        {"subset", "DATABASE.TABLE|- EXPR", "the records for which an expression is true, as a view for the next command",
         "Keeps the records of the table (or of the view read from standard input, for -) for which the "
         "expression EXPR is true, in order. The result is a view, handed on or printed as lgdb join says.",
         {},
         {"lgdb subset examples/demo/demo.arrival 'iphase == \"S\"' | lgdb show - sta iphase --limit 5",
          "lgdb join examples/demo/demo.origin assoc arrival | lgdb subset - 'delta < 30' | lgdb show - sta delta"},
         2, 2, cmd_subset},
        {"sort", "DATABASE.TABLE|- KEY...", "the records in the order of keys, as a view for the next command",
         "Orders the records of the table (or of the view read from standard input, for -) on the KEYs, "
         "fields or expressions, the first deciding first. The result is a view, handed on or printed as lgdb "
         "join says.",
         {{"--reverse", nullptr, "the last first", false, "-r"},
          {"--unique", nullptr, "keep one record of each key value", false, "-u"}},
         {"lgdb sort examples/demo/demo.arrival sta time --unique | lgdb show - sta time --limit 5"},
         2, -1, cmd_sort},
        {"separate", "DATABASE.TABLE|- TABLE", "the records of one table that a view uses, as a view for the next command",
         "Takes from the view (or the view read from standard input, for -) the distinct records of its table "
         "TABLE, in record order, leaving out the null records an outer join put beside records without a "
         "partner. The result is a view of TABLE alone, handed on or printed as lgdb join says.",
         {},
         {"lgdb join examples/demo/demo.origin assoc arrival | lgdb subset - 'delta < 10' | lgdb separate - arrival | lgdb show - sta iphase",
          "lgdb separate mydemo/demo.linked origin | lgdb count -"},
         2, 2, cmd_separate},
        {"sever", "DATABASE.TABLE|- TABLE", "a view without one of its tables, as a view for the next command",
         "Drops the table TABLE from the view (or the view read from standard input, for -): the rows keep "
         "the other tables' records, each different row once, in the order they first come. The result is a "
         "view, handed on or printed as lgdb join says.",
         {},
         {"lgdb join examples/demo/demo.origin assoc arrival | lgdb sever - assoc | lgdb show - orid sta --limit 5",
          "lgdb sever mydemo/demo.linked arrival | lgdb count -"},
         2, 2, cmd_sever},
        {"unjoin", "DATABASE.TABLE|- NEWDB", "write the records a view uses into a new database",
         "Writes every record that the view (or the view read from standard input, for -) uses, from each of "
         "its tables, into the same table of the database NEWDB, as exact copies in record order; NEWDB gets "
         "a descriptor with the view's schema when it has none. Prints one line per table with the records "
         "written. A table of NEWDB that already holds records refuses the whole command unless --overwrite "
         "is given. The tables of NEWDB change as one, under their locks: each is written whole to a new file "
         "beside it before any is put in place, so a run killed at any instant leaves NEWDB with the tables "
         "it had or with those of the view, never some of each (the next program that writes NEWDB finishes "
         "or undoes what it left).",
         {{"--overwrite", nullptr, "replace what the tables of NEWDB hold"}},
         {"lgdb join examples/demo/demo.origin assoc arrival | lgdb subset - 'mb > 4' | lgdb unjoin - strong",
          "lgdb unjoin mydemo/demo.linked copy"},
         2, 2, cmd_unjoin},
        {"process", "DATABASE|- SCRIPT", "run a processing script, its last view for the next command",
         "Runs the processing script in the file SCRIPT, one operator a line (blank lines left out), from the "
         "database (or from the view read from standard input, for -): dbopen TABLE, dbjoin [-o] TABLE [KEY...], "
         "dbleftjoin, dbnojoin, dbtheta, dbsubset EXPR, dbsort [-r] [-u] [KEY...], dbgroup FIELD..., dbungroup, "
         "dbsever TABLE, dbseparate TABLE, dbunjoin DATABASE, dbselect [ITEM...] (to standard error) and "
         "verbose, each line working on the result of the one before. The last result is handed on or printed "
         "as lgdb join says; a grouped one can only be printed; a result with no records ends the script.\n\n"
         "A mistyped operator or table (with the nearest names) refuses the script before any line runs. A line "
         "that fails (a sort or group key, a field of its expression or a table the view lacks, which are "
         "checked as the line comes, or the operator itself failing) ends the script with exit status 1 and "
         "nothing handed on: the view the line was given is lost with it. Standard error says which line "
         "failed, why, and how many records of which tables the result before it held.\n\n"
         "dbjoin TABLE lines (no -o, no keys) and a dbsubset right after them are run together, as lgdb show "
         "runs --join and --where: the parts of the subset's expression that read one table alone keep its "
         "records before it is joined, and the view is the one the lines make one by one, row for row (when "
         "that view would be empty, or verbose was given, the lines run one by one).",
         {},
         {"printf 'dbopen origin\\ndbsubset mb > 4\\ndbjoin assoc\\ndbjoin arrival\\ndbsort delta\\n' > strong.script",
          "lgdb process examples/demo/demo strong.script | lgdb show - orid sta delta --limit 5"},
         2, 2, cmd_process},
        {"eval", "DATABASE.TABLE EXPRESSION", "the value of an expression on every record of a table",
         "Evaluates EXPRESSION on every record and prints one value per line in the expression's own type: "
         "true or false, numbers, readable times, texts. A record on which it fails prints (failed) and makes "
         "the exit status 1.\n\n"
         "A value that is null prints as -, as lgdb show prints it: a field holding its null value, or an "
         "expression that reads one (unless it mentions NULL itself). --where, lgdb subset and lgdb sort see "
         "the stored values instead: ml < 5 is true where ml holds -999.00. --stored-nulls prints what they see.",
         {kNull, kStoredNulls},
         {"lgdb eval examples/demo/demo.origin 'grname(lat, lon)'"},
         2, 2, cmd_eval},
        {"verify", "DATABASE [TABLE...]", "check the table files and print one line per finding",
         "Checks what the library can know of the database's files, or of the TABLEs named: whole records, "
         "separators, numbers, control characters, primary and alternate keys held by two records (ranges that "
         "overlap), ids defined twice, ids that point nowhere or past the last one handed out in lastid, an id "
         "name with two lastid records, and a change over several tables (lgdb fixids, lgdb unjoin) that a program "
         "began and did not finish. Prints one line per finding (table, record, field) and a summary; the exit "
         "status is 1 when anything was found. DATABASE.TABLE checks that table.",
         {{"--max", "N", "print at most N findings (1000 when not given); all are counted"}},
         {"lgdb verify examples/demo/demo"},
         1, -1, cmd_verify},
        {"find", "DATABASE.TABLE TEXT", "the next record a regular expression or an expression finds",
         "Prints the number and text of the first record that TEXT finds, searching from the first record (or "
         "backward from the last). TEXT is an expression, such as \"iphase == 'S' && amp > 100\", evaluated on "
         "each record; anything else, or a text starting with /, is an extended regular expression matched "
         "against the record's text. Nothing found: exit status 1.",
         {{"--from", "N", "start at record N (itself included)"},
          {"--backward", nullptr, "search towards the first record"}},
         {"lgdb find examples/demo/demo.arrival '/^ST17'",
          "lgdb find examples/demo/demo.arrival \"iphase == 'S'\" --backward"},
         2, 2, cmd_find},
        {"index", "DATABASE.TABLE KEY...", "the index of a table on keys: its name, entries and uniqueness",
         "Finds, reads or builds the index of the table on the key pattern KEY...: fields, expressions, and "
         "ranges such as time::endtime or ondate::offdate. Prints the index's name, its number of entries, "
         "whether the pattern is a unique key and whether the keys are distinct, and the file it was read from. "
         "A saved index (beside the table file, as demo.arrival#0#1) is read instead of built for as long as "
         "the table file is not newer; a stale or damaged one is never used.",
         {{"--save", nullptr, "write the index beside the table file"}},
         {"lgdb index examples/demo/demo.wfdisc sta chan time::endtime"},
         2, -1, cmd_index},
        {"nextid", "DATABASE NAME", "hand out a new id of NAME (orid, arid, commid, ...)",
         "Prints the next value of the id NAME, which a table of the database defines: from the database's "
         "lastid table, under its lock, or from the id server the database names (dbidserver). The value is "
         "above every id the defining table holds. NAME defined by no table: exit status 1. DATABASE.TABLE names that table's database.",
         {},
         {"cp -r examples/demo/. mydemo", "lgdb nextid mydemo/demo orid"},
         2, 2, cmd_nextid},
        {"add", "DATABASE.TABLE FIELD=VALUE...", "add a record after checking it against the table's keys",
         "Adds one record: the fields named get their values (read by each field's type; times also as dates "
         "such as 2024-01-01T00:00:00), the others stay null, and a null id of the table is filled with a new "
         "one. Prints the record's number, or the number of the stored record it repeats, saying on standard "
         "error that it is already present (nothing is added; exit status 0). A record whose key is taken by "
         "one that differs, or whose primary key is null, is refused with the reason: exit status 1. So is a "
         "value that does not fit its field (a text longer than the field's width, a number too wide for its "
         "format), unless --truncate is given.",
         {{"--truncate", nullptr, "cut a value that does not fit its field to fit, saying so, and add the record"}},
         {"cp -r examples/demo/. mydemo",
          "lgdb add mydemo/demo.site sta=NEW1 ondate=2024001 lat=10.5 lon=20.25 staname='new station'"},
         2, -1, cmd_add},
        {"remark", "DATABASE.TABLE RECORD [TEXT]", "show the remark of a record, or add TEXT to it",
         "Without TEXT: prints the remark of record RECORD (nothing when it has none). With TEXT: adds it to "
         "the remark, cut into lines of the remark field's width at newlines or blanks; a record without a "
         "remark gets a new commid.",
         {},
         {"cp -r examples/demo/. mydemo", "lgdb remark mydemo/demo.origin 0 'located by hand'",
          "lgdb remark mydemo/demo.origin 0"},
         2, 3, cmd_remark},
        {"fixids", "DATABASE NAME", "renumber the ids NAME compactly from 1",
         "Renumbers the ids NAME from 1, in their order, in the table that defines it, rewrites every field "
         "named NAME in every table of the database to match (ids that the defining table lacks are numbered "
         "after its own), and sets the lastid record. A field that holds such ids under another name, such as "
         "event.prefor for orid, is rewritten only when named with --also: nothing in a schema says what it "
         "holds. All the tables change as one: their locks are taken (by table name, lastid last) and held "
         "for the whole run, so that under local or nfs locking a record another program adds meanwhile "
         "waits and is kept; every table is "
         "written whole to a new file beside it before any is put in place, and a run killed at any instant "
         "leaves every table as it was or every one renumbered (the next program that writes the database "
         "finishes or undoes what it left; lgdb verify tells of it). Refused when the database takes its ids "
         "from an id server. Programs that hold ids in memory keep the old numbers.",
         {{"--also", "TABLE.FIELD", "also renumber field FIELD of table TABLE, which holds NAME ids (repeatable)", true}},
         {"cp -r examples/demo/. mydemo", "lgdb fixids mydemo/demo orid",
          "lgdb fixids mydemo/demo orid --also event.prefor"},
         2, 2, cmd_fixids},
        {"create", "NEWDB", "write the descriptor of a new database",
         "Writes the descriptor file NEWDB, which is all a database needs: it names the schema (--schema, else "
         "$SCHEMA_DEFAULT, else css3.0), the path along which table files are looked for (--dbpath), how writers "
         "lock the table files (--locks) and a description. The tables are made when records are first added. "
         "The file is written whole beside NEWDB and then put in its place. An existing NEWDB is left alone (exit "
         "status 1) unless --force is given, which replaces it when it is a descriptor; a table file, a directory "
         "or any other file that does not read as a descriptor is never replaced. A schema that is neither a "
         "file beside NEWDB nor in the schema directories (lgdb host shows them) is refused, with the schemas "
         "there are.\n\n"
         "The database gets local locking unless --locks says otherwise: a program adding records holds a lock "
         "on the table file, so that two writing at once take turns instead of interleaving their records. Such "
         "locks do not hold between hosts on a network file system (NFS, SMB/CIFS and the like): there lgdb "
         "create refuses to choose and wants --locks nfs --idserver ADDRESS (lock files beside the tables, and "
         "new ids from the id server lgidd at ADDRESS) or --locks none (no locking, for a database only one "
         "program writes at a time). lgdb tables shows a database's locking.",
         {{"--schema", "SCHEMA", "the schema the database uses"},
          {"--dbpath", "PATH", "where table files are looked for, directories separated by ':' (see docs/descriptors-and-schemas.md)"},
          {"--locks", "MODE", "local (the default), nfs or none: how writers lock the table files (docs/descriptors-and-schemas.md)"},
          {"--idserver", "ADDRESS", "the id server that hands out new ids, as HOST:PORT; needed with --locks nfs"},
          {"--description", "TEXT", "a description of the database; it may run over several lines"},
          {"--force", nullptr, "replace NEWDB when it exists and is a descriptor"}},
         {"lgdb create picks --schema css3.0 --description 'hand picks'"},
         1, 1, cmd_create},
        {"copy", "SRC.TABLE DST.TABLE [FIELD=EXPRESSION...]", "append the records of one table to another",
         "Appends a copy of every record of SRC.TABLE to DST.TABLE, in record order, and prints how many were "
         "copied and the number of the first new record. Each field of DST.TABLE takes the field of the same "
         "name in SRC.TABLE (converted when the two types differ), or the value of EXPRESSION on the source "
         "record when FIELD=EXPRESSION is given for it (docs/expressions.md); a field SRC.TABLE lacks stays "
         "null. DST.TABLE's database need not exist yet. A pair naming no field of DST.TABLE, or an expression "
         "that does not compile, stops the copy before anything is written (exit status 1). No key is checked "
         "and no id is drawn: the records go in as they are. Each record is appended whole, so a copy that is "
         "killed leaves DST.TABLE holding the records it had and whole copies of the first records of SRC.TABLE, "
         "never part of a record. Running the copy again copies every record again, after those: it does not "
         "resume, and whether to remove what a killed copy left first is the user's choice.",
         {},
         {"lgdb copy examples/demo/demo.origin picks.origin", "lgdb copy examples/demo/demo.arrival picks.arrival 'iphase=\"X\"'"},
         2, -1, cmd_copy},
        {"merge", "IN OUT", "add the records of one database's tables to another, checking their keys",
         "Adds every record of the tables of database IN that hold records, or of the TABLEs named, to the same "
         "tables of database OUT, each through the key checks of lgdb add: a record OUT holds already (load "
         "date aside) is not added again, and one whose key is taken in OUT by a record that differs is a "
         "conflict, reported and left out, or added to the database given with --conflicts. OUT (and the "
         "conflicts database) must exist, as a descriptor file (lgdb create writes one) or table files, and be "
         "writable; every table "
         "named must be in IN and OUT. Nothing is changed when any of that is wrong.\n\n"
         "Prints one line per table: how many records were added, were present already and conflicted (and "
         "how many of those the conflicts database kept). The exit status is 1 when a record could not be "
         "merged: a conflict not kept, or a record refused (a null key, for one). Records other programs add to "
         "OUT meanwhile count as added.",
         {{"--tables", "TABLE", "merge only TABLE (repeatable; blanks and commas also separate names)", true},
          {"--conflicts", "DB", "add records that conflict in OUT to database DB"},
          {"-v", nullptr, "print each table's selection, each record's number in OUT, and the reasons of conflicts"}},
         {"lgdb merge examples/demo/demo picks --tables origin,site"},
         2, 2, cmd_merge},
#if defined(LGDB_SQL)
        {"sql", "DATABASE [QUERY]", "SQL over the tables of a database: a query, a shell or a script",
         "Makes every table of DATABASE that has a file (with --write, every table of its schema) an SQL table "
         "of its own name, through the SQLite module of docs/sql.md, and runs QUERY (one or more statements "
         "separated by ';'), printing the rows of each. A column taken straight from a Time field prints "
         "readably, one from a Real field with the field's print format, as lgdb show prints them; computed "
         "values print as numbers; NULL prints as lgdb show prints a null value (-, or an empty field in csv "
         "and tsv, null in json) unless --null says otherwise. Without QUERY, on a terminal, it is a shell "
         "with line editing and history (~/.lgdb_sql_history): statements end with ';' and may span lines, "
         "and .help lists the dot-commands (.tables, .schema, .mode, .headers, .timer, .quit). Without QUERY "
         "and with standard input not a terminal, the statements and dot-commands read from it are run in "
         "turn, stopping at the first error.\n\n"
         "The tables are read-only unless --write is given: then INSERT adds records by checked insertion and "
         "UPDATE changes them in place with their keys checked; DELETE is always refused. An error (bad SQL, a "
         "refused write, a key conflict) prints its message and makes the exit status 1.",
         {{"--write", nullptr, "open the database for writing: INSERT and UPDATE change its tables"},
          {"--format", "FORMAT", "columns (the default), csv, tsv, json or lines (one name = value line per column)"},
          {"--no-header", nullptr, "no line of column names"},
          kNull},
         {"lgdb sql examples/demo/demo \"SELECT sta, time, iphase FROM arrival WHERE sta = 'ST06' LIMIT 3\"",
          "lgdb sql examples/demo/demo 'SELECT orid, count(*) AS n, round(avg(delta), 2) AS delta FROM assoc "
          "GROUP BY orid ORDER BY n DESC LIMIT 3' --format csv"},
         1, 2, cmd_sql},
        {"export", "DATABASE OUT", "the tables of a database as a SQLite file",
         "Writes every table of DATABASE that has a file, or the TABLEs named, into a new SQLite database OUT as "
         "real tables: the fields as columns of the types of docs/sql.md (INTEGER, REAL with times as epoch "
         "seconds, TEXT), null values as NULL, and an index on each table's primary key and one on its alternate "
         "key. Everything is written in one transaction, so OUT is whole or not there. On a terminal a line on "
         "standard error shows the progress. Prints a line per table with its records and indexes. An existing "
         "OUT is refused unless --force is given.",
         {{"--tables", "TABLE", "export only TABLE (repeatable; blanks and commas also separate names)", true},
          {"--force", nullptr, "replace OUT when it exists"}},
         {"lgdb export examples/demo/demo demo.sqlite --tables origin,arrival --force"},
         2, 2, cmd_export},
        {"import", "DATABASE.TABLE FILE.csv | DATABASE FILE.sqlite", "add records from a CSV file or a SQLite file",
         "Adds records through checked insertion, as INSERT in lgdb sql --write does: a null id is drawn from "
         "the database's last ids, a record present already is not added again, and one whose key another "
         "record holds is a conflict and left out. From a CSV file (RFC 4180, as lgdb show --format csv "
         "writes it), into DATABASE.TABLE: its first row names the fields given, in any order (a field not "
         "named is null), and an empty value is null; a name that is no field of the table stops the import "
         "before anything is added. From a SQLite file (lgdb export writes one), into DATABASE: every table of "
         "the file that the schema has, its columns named as the table's fields (a column that is none stops "
         "the import before anything is added; a table the schema lacks is left out, with a note). Values must "
         "fit their fields (docs/sql.md); a row whose values do not, or that conflicts, is reported with its "
         "line (or row) number and skipped.\n\n"
         "Prints a line per table: how many records were added, were present already, conflicted and were "
         "refused. The exit status is 1 when a row was not added for a conflict or a refusal.",
         {},
         {"lgdb import sqlcopy demo.sqlite"},
         2, 2, cmd_import},
#endif
        {"time", "TEXT...", "read each TEXT as a time and show its renderings",
         "Reads each argument as the library reads a time (dates, times of day, year-days, epoch seconds; "
         "docs/time.md) and prints it as epoch seconds, as a date and time, as a year-day date and time, and its "
         "year-day number.",
         {},
         {"lgdb time '2024-01-01 00:50:09.62' 1704070209.61993"},
         1, -1, cmd_time},
        {"host", "", "what the host library can tell about this machine",
         "Prints the library's version, the number of processors, the time now, the working directory and its "
         "file system, the data directories searched and the schema directory found.",
         {},
         {"lgdb host"},
         0, 0, cmd_host},
        {"dump", "DATABASE[.TABLE]", "the library's debugging dump of a database or a table",
         "Prints the structures the library holds for what is named, as indented text for debugging. For a "
         "DATABASE: its schema with every attribute and relation in name order, then the database itself "
         "(paths, schema, permissions) and its open tables. For DATABASE.TABLE: the table's relation with its "
         "null record, fields and keys.",
         {},
         {"lgdb dump examples/demo/demo.site"},
         1, 1, cmd_dump},
        {"serve", "DATABASE", "a read-only web page and JSON API for browsing a database",
         "Serves a page for browsing the database's tables (paging, sorting, expressions, the records related "
         "to one by their keys, a map of sites and origins) and the JSON API it reads, described in "
         "docs/serve.md, until interrupted (Ctrl-C, SIGTERM). It prints the address to open. Nothing is ever "
         "written to the database; tables are counted again at each request, so records other processes "
         "append show up.\n\n"
         "It listens on 127.0.0.1 only, unless --listen names another address: then anyone who can reach that "
         "address can read the whole database, with no password. Expressions sent to it may neither run "
         "programs nor read files unless --allow-exec is given, which lets anyone who reaches the page run "
         "programs as this user.",
         {{"--port", "N", "the port to listen on (default 8080; 0 lets the system pick one)"},
          {"--listen", "ADDRESS", "the address to listen on instead of 127.0.0.1 (0.0.0.0: every address of the machine)"},
          {"--allow-exec", nullptr, "let expressions run programs and read files, as they may on the command line"},
          {"--timeout", "SECONDS", "cut off a request's join, subset or sort still running after SECONDS (default 10; 0: never)"}},
         {},
         1, 1, cmd_serve},
        {"help", "[COMMAND]", "the list of commands, or one command's help",
         "Without COMMAND: every command with a line on what it does. With COMMAND: its usage, what it does, "
         "its options and examples, as COMMAND --help prints them.",
         {{"--man", nullptr, "the whole manual as a man page"},
          {"--markdown", nullptr, "the whole manual as Markdown"}},
         {"lgdb help show"},
         0, 1, cmd_help},
    };
    // The table is a function-local static: it is built at the first call, once even if several
    // threads call at the same time, and later calls get the same object. Being const, it never
    // grows or moves, so references and pointers to its entries stay good until the program's
    // static objects are destroyed. Its order is the order in which anything looping over it meets
    // the commands. The sql, export and import entries exist only when LGDB_SQL is defined, under
    // the same condition as the include of sql_commands.h above, so their functions are not needed
    // by a build without it.
    return table;
}

// Looks a subcommand up by its exact name: case counts, and neither an abbreviation nor a name
// with blanks around it matches. The result points into the table of commands(), so the caller
// does not own it and must not delete it. The search is linear: "sort" is compared with the seven
// entries from tables to subset before it matches the eighth. If two entries had the same name the
// first would win and the second could not be reached through here, so names have to stay
// distinct.
const Command *find_command(const std::string &name) {
    // The loop variable has to be a reference: with a copy, &c would be the address of a local
    // that is gone once the function returns.
    for (const Command &c : commands())
        if (name == c.name) return &c;
    // Reached for a name the table lacks, the empty string included, since no entry has an empty
    // name. It is also the answer for sql, export and import when LGDB_SQL is not defined. Callers
    // have to test for null before they read the entry or call its function.
    return nullptr;
}

}  // namespace lgdb
