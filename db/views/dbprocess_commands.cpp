// The commands of processing scripts: each cuts its arguments from the
// rest of its line and calls its operator on the script's current
// pointer, which the result replaces.
#include <cstdio>
#include <cstring>

#include "views/dbprocess.h"

namespace lg_script {

namespace {

// Finds a second operand by name through the current pointer, for the handlers that combine two
// tables. A handler receives the rest of its line, null when nothing followed the command, and
// answers with an Outcome that steers the loop in dbprocess. Operator failures are mostly not
// tested here: the invalid pointer goes into script.current, where dbprocess meets it on counting
// the records. Words are cut in place, so they last only as long as the line's copy.
Dbptr table_of(const Script &script, const char *name) {
    return dblookup(script.current, nullptr, const_cast<char *>(name), nullptr, nullptr);
}

Outcome open_table(Script &script, char *rest) {
    if (blank(rest)) return missing("dbopen");
    // The whole rest of the line is taken as the table name, blanks included.
    if (dbopen_table(rest, const_cast<char *>("r"), &script.current) < 0) {
        elog_log(0, "Couldn't open table %s\n", rest);
        return Outcome::Abort;
    }
    return Outcome::Done;
}

// Option words are removed first, so "-r sta time" sorts in reverse on sta and time.
Outcome sort(Script &script, char *rest) {
    int flags = 0;
    Tbl *words = split(rest, ' ');
    if (!take_sort_flags(words, &flags)) {
        freetbl(words, nullptr);
        return Outcome::Abort;
    }
    // Without key words, the primary key: a sort on no keys would follow
    // whatever index the table happens to hold.
    Tbl *keys = words;
    if (maxtbl(words) == 0) dbquery(script.current, dbPRIMARY_KEY, &keys);
    script.current = dbsort(script.current, keys, flags, nullptr);
    // Only the word list is freed; keys may instead be the list dbquery handed out, which is not
    // this function's to free.
    freetbl(words, nullptr);
    return Outcome::Done;
}

// dbjoin and dbleftjoin: [-o] T [k ...]; the left join puts T first.
Outcome join(Script &script, char *rest, const char *command, bool left) {
    // A null rest becomes an empty string, in which cut_word finds no word and writes nothing.
    char *p = rest ? rest : const_cast<char *>("");
    char *name = cut_word(&p);
    int outer = 0;
    // The option counts only ahead of the table name; after it, "-o" would be read as a key.
    if (name && std::strcmp(name, "-o") == 0) {
        outer = 1;
        name = cut_word(&p);
    }
    if (!name) return missing(command);
    const Dbptr other = table_of(script, name);
    // What is left after the name is the key words. With none, both lists start null, dbjoin
    // stores the inferred ones here, and the destructor frees them.
    JoinKeys keys(p);
    Tbl *unmatched = nullptr;
    // Swapping the operands also swaps the sides of a key pair: in "dbleftjoin T a#b", a belongs
    // to T and b to the current table.
    script.current = left ? dbjoin(other, script.current, &keys.keys1, &keys.keys2, outer, &unmatched, nullptr)
                          : dbjoin(script.current, other, &keys.keys1, &keys.keys2, outer, &unmatched, nullptr);
    freetbl(unmatched, nullptr);
    return Outcome::Done;
}

Outcome key_join(Script &script, char *rest) { return join(script, rest, "dbjoin", false); }
Outcome left_join(Script &script, char *rest) { return join(script, rest, "dbleftjoin", true); }

// Handing over both lists lets dbnojoin put inferred keys into its step text; they are freed with
// keys on return.
Outcome nojoin(Script &script, char *rest) {
    char *p = rest ? rest : const_cast<char *>("");
    char *name = cut_word(&p);
    if (!name) return missing("dbnojoin");
    const Dbptr other = table_of(script, name);
    JoinKeys keys(p);
    script.current = dbnojoin(script.current, other, &keys.keys1, &keys.keys2, nullptr);
    return Outcome::Done;
}

Outcome theta(Script &script, char *rest) {
    char *p = rest ? rest : const_cast<char *>("");
    char *name = cut_word(&p);
    if (!name) return missing("dbtheta");
    const Dbptr other = table_of(script, name);
    // Everything after the name is one expression and is not split; a blank one is passed as null.
    script.current = dbtheta(script.current, other, blank(p) ? nullptr : p, 0, nullptr);
    return Outcome::Done;
}

Outcome subset(Script &script, char *rest) {
    if (blank(rest)) return missing("dbsubset");
    script.current = dbsubset(script.current, rest, nullptr);
    return Outcome::Done;
}

Outcome group(Script &script, char *rest) {
    Tbl *fields = split(rest, ' ');
    // An empty field list is caught here, so the script reports a missing argument instead of an
    // invalid result.
    if (maxtbl(fields) == 0) {
        freetbl(fields, nullptr);
        return missing("dbgroup");
    }
    script.current = dbgroup(script.current, fields, nullptr, 1);
    freetbl(fields, nullptr);
    return Outcome::Done;
}

Outcome ungroup(Script &script, char *) {
    script.current = dbungroup(script.current, nullptr);
    return Outcome::Done;
}

Outcome sever(Script &script, char *rest) {
    if (blank(rest)) return missing("dbsever");
    script.current = dbsever(script.current, rest, nullptr);
    return Outcome::Done;
}

Outcome separate(Script &script, char *rest) {
    if (blank(rest)) return missing("dbseparate");
    script.current = dbseparate(script.current, rest);
    return Outcome::Done;
}

// dbunjoin DATABASE [anything]: a second word asks to overwrite.  The
// current pointer stays, and a failure does not end the script.
Outcome unjoin(Script &script, char *rest) {
    char *p = rest ? rest : const_cast<char *>("");
    char *name = cut_word(&p);
    if (!name) return missing("dbunjoin");
    // Any second word will do: "dbunjoin out x" gives 1, "dbunjoin out" gives 0.
    const int overwrite = cut_word(&p) != nullptr;
    if (dbunjoin(script.current, name, overwrite) != 0) elog_complain(0, "dbunjoin %s failed", name);
    return Outcome::Done;
}

Outcome select(Script &script, char *rest) {
    Tbl *words = split(rest, ' ');
    Tbl *items = words;
    // With no words, the fields of the current table are shown. That list comes from dbquery, so
    // only words is freed below.
    if (maxtbl(words) == 0) dbquery(script.current, dbTABLE_FIELDS, &items);
    dbselect(script.current, items, stderr);
    freetbl(words, nullptr);
    return Outcome::Done;
}

Outcome verbose(Script &script, char *) {
    // Next skips the count for this line, so notices begin with the following one.
    script.verbosity++;
    return Outcome::Next;
}

struct Entry {
    const char *name;
    Command run;
};

// A new command needs a handler and an entry here; names must match exactly, including case.
const Entry kCommands[] = {
    {"dbopen", open_table}, {"dbsort", sort},        {"dbjoin", key_join},   {"dbleftjoin", left_join},
    {"dbnojoin", nojoin},   {"dbtheta", theta},      {"dbsubset", subset},   {"dbgroup", group},
    {"dbungroup", ungroup}, {"dbsever", sever},      {"dbseparate", separate}, {"dbunjoin", unjoin},
    {"dbselect", select},   {"verbose", verbose},
};

}  // namespace

Command find_command(const char *word) {
    for (const Entry &e : kCommands)
        if (std::strcmp(e.name, word) == 0) return e.run;
    // Null makes dbprocess offer the line to the caller's handler, or end the script when there is
    // none.
    return nullptr;
}

Outcome missing(const char *command) {
    elog_log(0, "Missing argument for %s in dbprocess\n", command);
    // The handlers return this before touching script.current, so the script ends with the
    // previous result, and dbprocess adds the number of the failing line.
    return Outcome::Missing;
}

}  // namespace lg_script
