// Printers of indexes and keys: an index with its pattern and every key,
// a short listing of an index's first keys, and a key comparison traced on
// standard error, which stands in for the search comparison when a search
// goes wrong.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "keys/p_sort.h"
#include "p_db.h"
#include "p_resolve.h"

using lg_keys::key_double;
using lg_keys::key_long;

namespace {

// As in the comparators: a jig holds no element of another type.
[[noreturn]] void bad_type() { elog_die(0, "Bad data type in dbkeycmp\n"); }

// Index names already detailed, for the whole process.
std::set<std::string> &shown_names() {
    // The set is allocated once and deliberately not deleted, so it stays usable even while other
    // static objects are being destroyed at exit.
    static std::set<std::string> *names = new std::set<std::string>;
    return *names;
}

// Pattern entry i is taken as the label of key element i. A null entry becomes an empty string so
// that the result can go straight to printf. The text still belongs to the pattern table and must
// not be freed.
const char *pattern_name(const Dbjig *jig, long i) {
    const char *s = static_cast<const char *>(gettbl(jig->pattern, i));
    return s ? s : "";
}

// A jig without an element table counts as having none, so loops bounded by this never touch a
// null table.
long element_count(const Dbjig *jig) { return jig->key_element ? jig->key_element->count : 0; }

// The form must hold exactly one %s. The string from strtime is owned here and freed after
// printing; free accepts the null case.
void print_time(const char *form, double t) {
    char *s = strtime(t);
    std::printf(form, s ? s : "");
    std::free(s);
}

}  // namespace

extern "C" {

// Serves both components and elements, so it accepts the codes of either. Each known name ends its
// own line, which is why callers print the "type=" label without a newline.
void show_index_type(long type) {
    switch (type) {
    case 1: std::printf("(boolean)\n"); break;
    case 2: std::printf("(integer)\n"); break;
    case 3: std::printf("(real)\n"); break;
    case 4: std::printf("(time)\n"); break;
    case 5: std::printf("(yearday)\n"); break;
    case 6: std::printf("(string)\n"); break;
    case DB_OFFDATE_TYPE: std::printf("(offdate)\n"); break;
    case -999: std::printf("(real range)\n"); break;
    case -998: std::printf("(integer range)\n"); break;
    case -359: std::printf("(envelope integer)\n"); break;
    case -358: std::printf("(envelope double)\n"); break;
    default: std::printf("(**UNKNOWN**)"); break;
    }
}

// The unused second argument and constant 0 give this the same shape as show_element. The pointer
// is dereferenced unchecked, so it must not be null.
int show_component(void *vcmp, void *) {
    const Dbkey_component *c = static_cast<const Dbkey_component *>(vcmp);
    std::printf("\t\t\tid=%ld\n", c->id);
    std::printf("\t\t\ttype=");
    show_index_type(c->type);
    std::printf("\t\t\tdisp = %ld\n", c->disp);
    if (c->range_end) std::printf("\t\t\t component is end of range\n");
    return 0;
}

int show_element(void *vele, void *) {
    const Dbkey_element *e = static_cast<const Dbkey_element *>(vele);
    std::printf("\t\t\ttype=");
    show_index_type(e->type);
    std::printf("\t\t\tdisp = %ld\n", e->disp);
    std::printf("\t\t\tsize = %ld\n", e->size);
    return 0;
}

// The key must have been built with this jig, because each value is read at the offset its element
// gives.
void dbshow_key(Dbjig *jig, char *key) {
    long record = key_long(key, 0);
    // The two reserved record values are tested first, so that they appear by name and not as
    // plain numbers.
    if (record == dbSCRATCH)
        std::printf("Record #SCRATCH\n");
    else if (record == dbNULL)
        std::printf("Record #NULL\n");
    else
        std::printf("Record #%5ld\n", record);
    for (long i = 0; i < element_count(jig); i++) {
        const Dbkey_element *e = lg_keys::element(jig, i);
        std::printf("   %-10s :", pattern_name(jig, i));
        switch (e->type) {
        case lg_keys::kInteger: std::printf("\t%10ld\n", key_long(key, e->disp)); break;
        case lg_keys::kReal: std::printf("\t%10.1f\n", key_double(key, e->disp)); break;
        // The precision stops the read at the element's size, so text that fills its field needs
        // no terminating zero. Shorter text is padded to 15 columns.
        case lg_keys::kString: std::printf("\t%-15.*s\n", static_cast<int>(e->size), key + e->disp); break;
        case lg_keys::kRealRange:
            // The three parts of a range lie 8 bytes apart: an element at offset 8 is read at 8,
            // 16 and 24.
            std::printf("\t%10.1f:%10.1f:%10.1f\n", key_double(key, e->disp), key_double(key, e->disp + 8),
                        key_double(key, e->disp + 16));
            break;
        case lg_keys::kIntegerRange:
            std::printf("\t%10ld:%10ld:%10ld\n", key_long(key, e->disp), key_long(key, e->disp + 8),
                        key_long(key, e->disp + 16));
            break;
        default: bad_type();
        }
    }
}

void dbshow_index(char *name, void *vdbindex, void *) {
    Dbindex *dbindex = static_cast<Dbindex *>(vdbindex);
    Dbjig *jig = dbindex->index_jig;
    long n = dbindex->index ? dbindex->index->count : 0;
    std::printf("\nIndex %s (%ld records)\n", name, n);
    // insert reports true only for a name not seen before, so the layout is printed on the first
    // call and just the keys afterwards. Another index passed under the same name also skips the
    // layout. The name becomes a std::string and so must not be null.
    if (shown_names().insert(name).second) {
        std::printf("\t\tkey size is %ld bytes\n", jig->size);
        if (jig->range) std::printf("\t\tindex has range.\n");
        show_tbl(const_cast<char *>("\t\tIndex Pattern: "), jig->pattern);
        std::printf("\t\tIndex components\n");
        // The null test sits in the loop condition, so a jig without components prints the heading
        // alone.
        for (long i = 0; jig->key_component && i < jig->key_component->count; i++)
            show_component(gettbl(jig->key_component, i), nullptr);
        std::printf("\t\tIndex elements\n");
        for (long i = 0; i < element_count(jig); i++) show_element(lg_keys::element(jig, i), nullptr);
    }
    for (long i = 0; i < n; i++) {
        std::printf("   #%3ld -> ", i);
        // Each row of the index table is itself the key's bytes, so its address is passed on
        // directly.
        dbshow_key(jig, static_cast<char *>(addrtbl(dbindex->index, i)));
    }
}

// Unlike dbshow_key, this prints no element names and shows reserved record values as plain
// numbers.
int dbprt_key(char *key, Dbjig *jig) {
    std::printf("Record #%5ld\n", key_long(key, 0));
    for (long i = 0; i < element_count(jig); i++) {
        const Dbkey_element *e = lg_keys::element(jig, i);
        switch (e->type) {
        case lg_keys::kInteger: std::printf("\t%10ld\n", key_long(key, e->disp)); break;
        case lg_keys::kReal: std::printf("\t%10.1f\n", key_double(key, e->disp)); break;
        case lg_keys::kString: {
            const char *s = key + e->disp;
            // The length ends at the first zero byte or at the element's size, whichever comes
            // first: "ab" in a 6-byte element gives 2, and a full element gives 6. The size is
            // tested before the byte is read.
            long len = 0;
            while (len < e->size && s[len]) len++;
            std::printf("\t%.*s\n", static_cast<int>(len), s);
            break;
        }
        case lg_keys::kIntegerRange:
            std::printf("\t%10ld : %10ld : %10ld\n", key_long(key, e->disp), key_long(key, e->disp + 8),
                        key_long(key, e->disp + 16));
            break;
        case lg_keys::kRealRange: {
            // The start is followed by the end and then the envelope, the value the search trace
            // uses as the upper bound.
            double s = key_double(key, e->disp), end = key_double(key, e->disp + 8),
                   envelope = key_double(key, e->disp + 16);
            std::printf("\t%17.3f : %17.3f : %17.3f\n", s, end, envelope);
            print_time("\t%s ", s);
            // An infinite end or envelope fails this test and is left out of the times, having
            // already appeared as a number above. The envelope's two branches both finish the
            // line.
            if (end <= DBL_MAX) print_time("%s ", end);
            if (envelope <= DBL_MAX)
                print_time("%s\n", envelope);
            else
                std::printf("\n");
            break;
        }
        default: bad_type();
        }
    }
    return 0;
}

int dbprt_index(Dbindex *dbindex) {
    Dbjig *jig = dbindex->index_jig;
    // The jig's own database pointer supplies the table name; a table that can't be resolved
    // leaves it blank.
    Relation *rel = lg_resolve::relation_at(lg_resolve::database_at(jig->db.database), jig->db.table);
    std::printf("\nIndex on table %s :\n", rel ? rel->name : "");
    long n = dbindex->index ? dbindex->index->count : 0;
    // At most ten keys are listed: an index of 25 shows #0 to #9, and one of 4 shows #0 to #3.
    for (long i = 0; i < n && i < 10; i++) {
        std::printf("Index #%3ld ", i);
        dbprt_key(static_cast<char *>(addrtbl(dbindex->index, i)), jig);
    }
    return 0;
}

}  // extern "C"
