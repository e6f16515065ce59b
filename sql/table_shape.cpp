// The shape of a table read from the schema through dbquery, dblookup and
// dbresolve: columns with their places in the record and their null texts,
// and the keys that indexes can be made on.
#include "table_shape.h"

#include <cstring>

namespace lg_sql {

namespace {

SqlType sql_type(int type) {
    switch (type) {
        case dbBOOLEAN:
        case dbINTEGER:
        case dbYEARDAY:
            return SqlType::integer;
        case dbREAL:
        case dbTIME:
            return SqlType::real;
        case dbSTRING:
            return SqlType::text;
        default:
            return SqlType::blob;  // raw bytes: the binary types, pointers
    }
}

const char *sql_type_name(SqlType type) {
    switch (type) {
        case SqlType::integer:
            return "INTEGER";
        case SqlType::real:
            return "REAL";
        case SqlType::text:
            return "TEXT";
        case SqlType::blob:
            break;
    }
    return "BLOB";
}

std::vector<std::string> texts_of(Tbl *list) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(list); i++) {
        const char *s = static_cast<const char *>(gettbl(list, i));
        // Empty slots are skipped, so the result can be shorter than the list.
        if (s) out.emplace_back(s);
    }
    return out;
}

// A key pattern made of this table's fields, or nothing when one of its
// texts is no field (an expression) or a range of other than two fields.
bool key_of(const TableShape &shape, const std::vector<std::string> &texts, bool unique, Key *key) {
    // Parts are appended to what the key holds, and a refusal midway leaves some behind, so the
    // caller must pass a fresh Key each time.
    key->unique = unique;
    for (const std::string &text : texts) {
        KeyPart part;
        part.text = text;
        // For "time::endtime" the cut is at 4: the start is "time" and the end is what follows
        // position 6, "endtime". Both must be columns of this table.
        const size_t cut = text.find("::");
        if (cut == std::string::npos) {
            part.column = shape.column_of(text);
            if (part.column < 0) return false;
        } else {
            part.column = shape.column_of(text.substr(0, cut));
            part.end_column = shape.column_of(text.substr(cut + 2));
            if (part.column < 0 || part.end_column < 0) return false;
        }
        key->parts.push_back(part);
    }
    // A key without parts is refused, so every key in the shape has a first part that can be read
    // without a test.
    return !key->parts.empty();
}

// Where each field lies: its address in a record against the record's.
long offset_in_record(Dbptr field, Dbptr record) {
    char *at = nullptr, *base = nullptr;
    long length = 0;
    // dbresolve reports the level of what it was given, and any other level means the address
    // can't be relied on. The -1 given then is refused by read_shape.
    if (dbresolve(field, nullptr, nullptr, nullptr, nullptr, &at, &length) != dbFIELD_LEVEL) return -1;
    if (dbresolve(record, nullptr, nullptr, nullptr, nullptr, &base, &length) != dbRECORD_LEVEL) return -1;
    return at - base;
}

}  // namespace

std::vector<std::string> Key::pattern() const {
    std::vector<std::string> out;
    for (const KeyPart &p : parts) out.push_back(p.text);
    return out;
}

// The match is exact, case included. The index returned is also the column's number in SQL, since
// the declaration lists the columns in this order.
int TableShape::column_of(const std::string &field) const {
    for (size_t i = 0; i < columns.size(); i++)
        if (columns[i].name == field) return static_cast<int>(i);
    return -1;
}

// Two columns give, for example, CREATE TABLE x("sta" TEXT, "time" REAL). Names are quoted so that
// one which is an SQL keyword still works.
std::string TableShape::declaration() const {
    std::string out = "CREATE TABLE x(";
    for (size_t i = 0; i < columns.size(); i++) {
        if (i) out += ", ";
        out += quoted_identifier(columns[i].name) + " " + sql_type_name(columns[i].sql);
    }
    return out + ")";
}

bool read_shape(Dbptr table, TableShape *shape, std::string *error) {
    // Whatever field or record the caller's pointer named is cleared, so the stored pointer stands
    // for the whole table.
    table.field = dbALL;
    table.record = dbALL;
    shape->table = table;
    char *name = nullptr;
    if (dbquery(table, dbTABLE_NAME, &name) != 0 || !name) {
        *error = "the table can't be named";
        return false;
    }
    shape->name = name;
    shape->record_size = dbquery(table, dbRECORD_SIZE, nullptr);
    Tbl *fields = nullptr;
    if (dbquery(table, dbTABLE_FIELDS, &fields) != 0 || maxtbl(fields) == 0) {
        *error = "table " + shape->name + " has no fields";
        return false;
    }
    Dbptr null_record = table;
    null_record.record = dbNULL;
    // The buffer has one byte to spare past the record; only record_size bytes of it are kept.
    std::string null_bytes(static_cast<size_t>(shape->record_size) + 1, '\0');
    // A table without a null record is no error: its columns then have has_null false and an empty
    // null_text.
    const bool has_null = dbget(null_record, null_bytes.data()) == 0;
    if (has_null) shape->null_record.assign(null_bytes.data(), static_cast<size_t>(shape->record_size));
    // The scratch record has the layout of every record and always exists.
    Dbptr scratch = table;
    scratch.record = dbSCRATCH;
    for (const std::string &field : texts_of(fields)) {
        Column c;
        c.name = field;
        c.field = dblookup(table, nullptr, nullptr, const_cast<char *>(field.c_str()), nullptr);
        if (c.field.field < 0) {
            *error = "field " + field + " of table " + shape->name + " can't be found";
            return false;
        }
        // The stored pointer keeps dbALL; only the copy below is set to the scratch record to find
        // the field's address.
        c.field.record = dbALL;
        c.type = dbquery(c.field, dbFIELD_TYPE, nullptr);
        c.size = dbquery(c.field, dbFIELD_SIZE, nullptr);
        c.sql = sql_type(c.type);
        Dbptr at = c.field;
        at.record = dbSCRATCH;
        c.offset = offset_in_record(at, scratch);
        // A field has to lie wholly inside the record: at offset 96 with size 6 in a record of 100
        // bytes it would end at 102 and is refused. The substr below relies on this.
        if (c.offset < 0 || c.size < 0 || c.offset + c.size > shape->record_size) {
            *error = "field " + field + " of table " + shape->name + " can't be placed in its record";
            return false;
        }
        c.has_null = has_null;
        if (has_null)
            c.null_text = shape->null_record.substr(static_cast<size_t>(c.offset), static_cast<size_t>(c.size));
        // The columns must all be in place before the keys are read, as key_of looks up fields by
        // name among them.
        shape->columns.push_back(c);
    }
    char *timedate = nullptr;
    // The name is kept only when it is one of the columns, so a timedate that isn't empty can
    // always be found by column_of.
    if (dbquery(table, dbTIMEDATE_NAME, &timedate) == 0 && timedate && shape->column_of(timedate) >= 0)
        shape->timedate = timedate;

    Tbl *list = nullptr;
    // The pattern texts are kept even when key_of refuses them, so primary can be filled while
    // keys has no entry for it.
    if (dbquery(table, dbPRIMARY_KEY, &list) == 0) shape->primary = texts_of(list);
    list = nullptr;
    if (dbquery(table, dbALTERNATE_KEY, &list) == 0) shape->alternate = texts_of(list);
    Key key;
    if (key_of(*shape, shape->primary, true, &key)) shape->keys.push_back(key);
    // A fresh key, since the call above may have left parts in it.
    key = Key();
    if (key_of(*shape, shape->alternate, true, &key)) shape->keys.push_back(key);
    list = nullptr;
    if (dbquery(table, dbFOREIGN_KEYS, &list) == 0) {
        for (const std::string &text : texts_of(list)) {
            key = Key();
            // A field already leading another key is searched through that one.
            bool leads = false;
            // With a primary key of sta and time, a foreign key "sta" is skipped and "time" is
            // added. A first part that is a range doesn't count as leading, and a foreign field
            // listed twice is added once.
            for (const Key &k : shape->keys)
                leads = leads || (!k.parts.front().range() && k.parts.front().text == text);
            if (!leads && key_of(*shape, {text}, false, &key)) shape->keys.push_back(key);
        }
    }
    return true;
}

// A quote inside is doubled so that it can't end the identifier: a"b becomes "a""b".
std::string quoted_identifier(const std::string &name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The same for literals: it's becomes 'it''s'. Only the single quote is doubled; other characters,
// backslashes included, pass as they are.
std::string quoted_literal(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace lg_sql
