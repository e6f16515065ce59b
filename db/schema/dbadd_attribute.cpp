// Adding an attribute to a schema: the first definition of a name wins; a
// redefinition must agree with it (cmpattr), and only its documentation is
// merged in.
#include <cstdlib>
#include <string>

#include "p_host.h"
#include "schema/p_schema.h"

namespace {

// b's text becomes b's, a newline, a's.
void merge_text(char *&b, const char *a) {
    // The joined text is built in full before b is freed, since it reads b. A 0 on either side
    // counts as empty, so b 0 with a "x" gives a newline and then x.
    std::string merged = std::string(b ? b : "") + "\n" + (a ? a : "");
    db_free_text(b);
    b = lg_strdup(merged.c_str(), "attribute text");
}

}  // namespace

extern "C" {

// Returns how many of size, type, null, format, range and units differ, 0 to 6; a difference does
// not end the tests, so one call logs them all. b is not read-only: it takes in a's differing
// documentation.
int cmpattr(Attribute *a, Attribute *b) {
    int differences = 0;
    if (a->size != b->size) {
        elog_log(0, "Attribute %s sizes differ: %ld != %ld\n", a->name, a->size, b->size);
        differences++;
    }
    if (a->type != b->type) {
        elog_log(0, "Attribute %s data types differ: %d != %d\n", a->name, a->type, b->type);
        differences++;
    }
    if (nstrcmp(a->null, b->null) != 0) {
        elog_log(0, "Attribute %s nulls differ: '%s' != '%s'\n", a->name, okstr(a->null), okstr(b->null));
        differences++;
    }
    if (nstrcmp(a->fmt, b->fmt) != 0) {
        elog_log(0, "Attribute %s formats differ: '%s' != '%s'\n", a->name, okstr(a->fmt), okstr(b->fmt));
        differences++;
    }
    if (nstrcmp(a->range, b->range) != 0) {
        elog_log(0, "Attribute %s range differs: '%s' != '%s'\n", a->name, okstr(a->range), okstr(b->range));
        differences++;
    }
    if (nstrcmp(a->units, b->units) != 0) {
        elog_log(0, "Attribute %s units differ: '%s' != '%s'\n", a->name, okstr(a->units), okstr(b->units));
        differences++;
    }
    // Documentation differences are left out of the count, so they alone never make a redefinition
    // conflict.
    if (nstrcmp(a->desc, b->desc) != 0) {
        elog_complain(0, "Attribute %s descriptions differ:\n\n'%s'\n   !=\n\n'%s'\n", a->name, okstr(a->desc),
                      okstr(b->desc));
        merge_text(b->desc, a->desc);
    }
    if (nstrcmp(a->detail, b->detail) != 0) {
        elog_complain(0, "Attribute %s details differ:\n\n'%s'\n   !=\n\n'%s'\n", a->name, okstr(a->detail),
                      okstr(b->detail));
        merge_text(b->detail, a->detail);
    }
    return differences;
}

// Takes over attribute: it is either stored in the schema or freed here, so after the call look it
// up by name.
int dbadd_attribute(Schema *schema, Attribute *attribute) {
    // A redefinition uses up an id too: from a count of 0, adding A, B, A, C gives C id 3, though
    // its name is entry 2 of attrs_tbl.
    attribute->id = schema->attrs_count++;
    attribute->added = schema->added;
    Attribute *first = static_cast<Attribute *>(getarr(schema->attrs_root, attribute->name));
    if (!first) {
        setarr(schema->attrs_root, attribute->name, attribute);
        // The list shares the attribute's own name text, which must therefore outlive the entry.
        pushtbl(schema->attrs_tbl, attribute->name);
        return 0;
    }
    int result = 0;
    if (cmpattr(attribute, first) != 0) {
        elog_log(0, "conflicting Attribute %s in schema %s\n", attribute->name, okstr(schema->name));
        result = dbINVALID;
    }
    // Whether it matched or not, the first definition stays.
    dbfree_attribute(attribute);
    return result;
}

}  // extern "C"
