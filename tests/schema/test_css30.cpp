// The shipped schemas opened through dbopen: css3.0 must lay out its tables
// exactly as the real files in tests/data/css are written, and its keys, ids,
// null values and load-date stamp must hold together; demo must compile too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "p_db.h"
#include "temp_dir.h"

namespace {

// The width leaves out the separator or newline that follows, so the next column starts at start +
// width + 1.
struct Column {
    const char *field;
    long start;  // first byte of the field in the record
    long width;
};

// An empty column list means that the table shares the columns of another entry with the same
// table name; columns_of finds them.
struct FixtureTable {
    const char *table;
    const char *file;       // under tests/data/css
    long record_length;     // with the newline
    std::vector<Column> columns;
};

// Read off the fixture files by hand: where each field starts and how wide
// it is, in the files another program wrote.
const std::vector<FixtureTable> &fixture_tables() {
    // The list is static because callers keep references into it. In site, sta takes bytes 0 to 5,
    // the separator is byte 6 and ondate starts at 7; lddate ends at byte 154 and the newline is
    // byte 155, which gives the length of 156.
    static const std::vector<FixtureTable> tables = {
        {"site", "default.site", 156,
         {{"sta", 0, 6}, {"ondate", 7, 8}, {"offdate", 16, 8}, {"lat", 25, 9},
          {"lon", 35, 9}, {"elev", 45, 9}, {"staname", 55, 50}, {"statype", 106, 4},
          {"refsta", 111, 6}, {"dnorth", 118, 9}, {"deast", 128, 9}, {"lddate", 138, 17}}},
        {"sitechan", "default.sitechan", 141,
         {{"sta", 0, 6}, {"chan", 7, 8}, {"ondate", 16, 8}, {"chanid", 25, 8},
          {"offdate", 34, 8}, {"ctype", 43, 4}, {"edepth", 48, 9}, {"hang", 58, 6},
          {"vang", 65, 6}, {"descrip", 72, 50}, {"lddate", 123, 17}}},
        {"affiliation", "default.affiliation", 34,
         {{"net", 0, 8}, {"sta", 9, 6}, {"lddate", 16, 17}}},
        {"remark", "default.remark", 117,
         {{"commid", 0, 8}, {"lineno", 9, 8}, {"remark", 18, 80}, {"lddate", 99, 17}}},
        {"wfdisc", "test_css.wfdisc", 284,
         {{"sta", 0, 6}, {"chan", 7, 8}, {"time", 16, 17}, {"wfid", 34, 8},
          {"chanid", 43, 8}, {"jdate", 52, 8}, {"endtime", 61, 17}, {"nsamp", 79, 8},
          {"samprate", 88, 11}, {"calib", 100, 16}, {"calper", 117, 16},
          {"instype", 134, 6}, {"segtype", 141, 1}, {"datatype", 143, 2}, {"clip", 146, 1},
          {"dir", 148, 64}, {"dfile", 213, 32}, {"foff", 246, 10}, {"commid", 257, 8},
          {"lddate", 266, 17}}},
        {"wfdisc", "test_css_2.wfdisc", 284, {}},  // same columns, checked against the file
    };
    return tables;
}

// Own columns come first, then those of the first entry for the same table that has some. If there
// is none, the empty list is returned, and the caller has to check for it.
const std::vector<Column> &columns_of(const FixtureTable &t) {
    if (!t.columns.empty()) return t.columns;
    for (const FixtureTable &other : fixture_tables())
        if (std::strcmp(other.table, t.table) == 0 && !other.columns.empty()) return other.columns;
    return t.columns;
}

// The string from elog_string belongs to the caller, so it is copied and then freed. A null result
// reads as an empty register.
std::string register_text() {
    char *s = elog_string(0);
    std::string text = s ? s : "";
    std::free(s);
    return text;
}

// The entries must be C strings. They are copied, so the result can still be used after the table
// is freed.
std::vector<std::string> texts(Tbl *t) {
    std::vector<std::string> out;
    for (long i = 0; i < maxtbl(t); i++) out.emplace_back(static_cast<char *>(gettbl(t, i)));
    return out;
}

// A database named "default" in a fresh directory, with the shipped schema
// file beside its descriptor so that exactly this tree's file is compiled.
class ShippedSchema : public ::testing::Test {
  protected:
    // The schema files and the descriptor must exist before dbopen runs. The register is cleared
    // just before it, so that what register_text gives afterwards comes from this open and not
    // from an earlier test. A failed assertion here is fatal within SetUp, so the test body is
    // skipped.
    void open_with(const std::vector<std::string> &schema_files, const std::string &schema_name) {
        for (const std::string &f : schema_files)
            lgtest::write_file(dir_.file(f), lgtest::read_file(lgtest::source_path("schemas/" + f)));
        lgtest::write_file(dir_.file("default"), schema_name + "\n");
        elog_clear_register(0);
        // dbopen takes a writable path, hence a named string and not a temporary constant.
        std::string path = dir_.file("default");
        ASSERT_EQ(dbopen(path.data(), const_cast<char *>("r"), &db_), 0) << register_text();
        schema_ = Database_List[db_.database]->schema;
        ASSERT_NE(schema_, nullptr);
    }
    // This also runs after a failed SetUp. schema_ is then still null, and there is no open
    // database to close.
    void TearDown() override {
        if (schema_) dbclose(db_);
        elog_clear_register(0);
    }
    // The three lookups give null for a name that is not found, so the tests assert the result
    // before they use it.
    Relation *relation(const char *name) {
        return static_cast<Relation *>(getarr(schema_->rels_root, name));
    }
    Field *field(Relation *rel, const char *name) {
        return static_cast<Field *>(getarr(rel->fields_root, name));
    }
    Attribute *attribute(const char *name) {
        return static_cast<Attribute *>(getarr(schema_->attrs_root, name));
    }

    // As a member, the directory outlives TearDown, so the files are still there while the
    // database is closed.
    lgtest::TempDir dir_;
    Dbptr db_{};
    Schema *schema_ = nullptr;
};

class Css30 : public ShippedSchema {
  protected:
    void SetUp() override { open_with({"css3.0"}, "css3.0"); }
};

// The tests use this list in two ways: as a set, to find missing or surplus relations, and as a
// loop, to check the relations one by one. Its order does not matter.
const char *const kCssRelations[] = {
    "affiliation", "arrival", "assoc",    "event",   "gregion", "instrument", "lastid",
    "netmag",      "network", "origerr",  "origin",  "remark",  "sensor",     "site",
    "sitechan",    "sregion", "stamag",   "stassoc", "wfdisc",  "wftag",
};

// The column table above is itself checked against the files, so that the
// layout test below compares the schema with the data and not with a guess.
TEST(Css30Fixtures, ColumnTableAgreesWithTheFiles) {
    for (const FixtureTable &t : fixture_tables()) {
        SCOPED_TRACE(t.file);
        std::string data = lgtest::read_file(lgtest::source_path(std::string("tests/data/css/") + t.file));
        ASSERT_FALSE(data.empty());
        // Whole records are required first, because the loop below cuts the data at fixed steps
        // and reads fixed offsets in every piece.
        ASSERT_EQ(data.size() % t.record_length, 0u);
        const std::vector<Column> &cols = columns_of(t);
        ASSERT_FALSE(cols.empty());
        EXPECT_EQ(cols.front().start, 0);
        // The extra byte is the newline: for site, 138 + 17 + 1 = 156.
        EXPECT_EQ(cols.back().start + cols.back().width + 1, t.record_length);
        // One flag per column, set once a record has something other than blanks there.
        std::vector<bool> used(cols.size(), false);
        for (size_t r = 0; r < data.size(); r += t.record_length) {
            std::string rec = data.substr(r, t.record_length);
            EXPECT_EQ(rec.back(), '\n') << "record at byte " << r;
            for (size_t k = 0; k < cols.size(); k++) {
                const Column &c = cols[k];
                if (k > 0) {
                    // Columns must follow one another with a single byte between them, so no part
                    // of the record is left undescribed.
                    EXPECT_EQ(cols[k - 1].start + cols[k - 1].width + 1, c.start) << c.field;
                    EXPECT_EQ(rec[c.start - 1], ' ') << "no separator before " << c.field << " at byte " << r;
                }
                // Values sit anywhere inside their columns (some writers pad
                // on both sides), but no column is blank in every record.
                if (rec.compare(c.start, c.width, std::string(c.width, ' ')) != 0) used[k] = true;
            }
        }
        // A column that is blank throughout would satisfy the separator checks even at a wrong
        // place, so the files must show some text in it.
        for (size_t k = 0; k < cols.size(); k++) EXPECT_TRUE(used[k]) << cols[k].field << " is always blank";
    }
}

TEST_F(Css30, FixtureTablesHaveTheRecordLayoutOfTheFiles) {
    for (const FixtureTable &t : fixture_tables()) {
        // The second wfdisc file has no columns of its own, and its table is already checked
        // through the first entry.
        if (t.columns.empty()) continue;
        SCOPED_TRACE(t.table);
        Relation *rel = relation(t.table);
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(rel->size, t.record_length);
        std::vector<std::string> want_names;
        for (const Column &c : t.columns) {
            want_names.emplace_back(c.field);
            Field *f = field(rel, c.field);
            ASSERT_NE(f, nullptr) << c.field;
            // A field can refer to something other than an attribute, so tableref has to be 0
            // before ref.attr is read.
            ASSERT_EQ(f->tableref, 0) << c.field;
            EXPECT_EQ(f->disp, c.start) << c.field;
            EXPECT_EQ(f->ref.attr->size, c.width) << c.field;
        }
        // Comparing the whole list also catches a wrong order and fields that the file does not
        // have.
        EXPECT_EQ(texts(rel->fieldnames_tbl), want_names);
    }
}

TEST_F(Css30, EveryRelationCompilesWithoutMessage) {
    EXPECT_EQ(register_text(), "");
    EXPECT_STREQ(schema_->name, "css3.0");
    std::set<std::string> want(std::begin(kCssRelations), std::end(kCssRelations));
    // The key list is made for the caller, who releases it once the names are copied.
    Tbl *names = keysarr(schema_->rels_root);
    std::set<std::string> have;
    for (const std::string &n : texts(names)) have.insert(n);
    freetbl(names, nullptr);
    EXPECT_EQ(have, want);
    for (const char *name : kCssRelations) {
        SCOPED_TRACE(name);
        Relation *rel = relation(name);
        ASSERT_NE(rel, nullptr);
        // A name the schema does not define would be dropped from the record
        // with only a message; count and widths catch it as well.
        EXPECT_EQ(rel->fields_count, maxtbl(rel->fieldlist));
        EXPECT_EQ(rel->view, 0);
        EXPECT_EQ(rel->transient, 0);
        // One byte is added per field: a separator after all but the last, and the newline after
        // that one. For affiliation this is 8 + 6 + 17 + 3 = 34.
        long sum = 0;
        for (long i = 0; i < rel->fields_count; i++)
            sum += static_cast<Field *>(gettbl(rel->fields_tbl, i))->ref.attr->size + 1;
        EXPECT_EQ(rel->size, sum) << "fields, blank separators and the newline";
        // This compares addresses, not texts: a relation without a description would still point
        // to the shared null string.
        EXPECT_NE(rel->desc, db_nullstr);
    }
}

TEST_F(Css30, LddateIsTheTimedateOfEveryTable) {
    ASSERT_NE(schema_->timedate, nullptr);
    EXPECT_STREQ(schema_->timedate, "lddate");
    Attribute *lddate = attribute("lddate");
    ASSERT_NE(lddate, nullptr);
    EXPECT_EQ(lddate->type, dbTIME);
    EXPECT_EQ(lddate->size, 17);
    for (const char *name : kCssRelations) {
        Relation *rel = relation(name);
        ASSERT_NE(rel, nullptr) << name;
        std::vector<std::string> fields = texts(rel->fieldnames_tbl);
        // back() must not be called on an empty vector, so this has to stop the test first.
        ASSERT_FALSE(fields.empty()) << name;
        EXPECT_EQ(fields.back(), "lddate") << name;
    }
}

// Keys are kept as text, so a misspelt key field compiles silently and only
// shows when a join, index or checked insertion cannot find it.
TEST_F(Css30, KeysNameFieldsOfTheirTable) {
    for (const char *name : kCssRelations) {
        SCOPED_TRACE(name);
        Relation *rel = relation(name);
        ASSERT_NE(rel, nullptr);
        EXPECT_GT(maxtbl(rel->primary_keys), 0);
        // Alternate and foreign keys may be empty, in which case nothing is checked for them; a
        // primary key was required above.
        for (Tbl *keys : {rel->primary_keys, rel->alternate_keys, rel->foreign_keys}) {
            for (const std::string &key : texts(keys)) {
                // A range key names two fields, so time::endtime is split into time and endtime.
                // Without the colons find gives npos, and substr then takes the whole key.
                size_t cut = key.find("::");
                std::vector<std::string> parts = {key.substr(0, cut)};
                if (cut != std::string::npos) parts.push_back(key.substr(cut + 2));
                for (const std::string &p : parts) EXPECT_NE(field(rel, p.c_str()), nullptr) << key;
            }
        }
    }
}

TEST_F(Css30, IdsAreDefinedByTheTablesTheyNumber) {
    const std::pair<const char *, const char *> defined[] = {
        {"arid", "arrival"}, {"chanid", "sitechan"}, {"commid", "remark"},
        {"evid", "event"},   {"inid", "instrument"}, {"magid", "netmag"},
        {"orid", "origin"},  {"stassid", "stassoc"}, {"wfid", "wfdisc"},
    };
    // Together with the lookups below, the equal count proves that no other id is defined. An id
    // added to the schema needs a row here.
    EXPECT_EQ(cntarr(schema_->links_arr), static_cast<long>(std::size(defined)));
    for (const auto &[id, table] : defined) {
        const char *by = static_cast<const char *>(getarr(schema_->links_arr, id));
        ASSERT_NE(by, nullptr) << id;
        EXPECT_STREQ(by, table) << id;
        Attribute *a = attribute(id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->type, dbINTEGER) << id;
        // The null value is compared as text, since the schema stores it that way and it is
        // converted when used.
        EXPECT_STREQ(a->null, "-1") << id;
    }
}

// Id allocation and remarks look these tables up by name and read and
// write these fields by name.
TEST_F(Css30, LastidAndRemarkHaveTheFieldsTheLibraryUses) {
    const struct {
        const char *table, *field;
        int type;
    } uses[] = {
        {"lastid", "keyname", dbSTRING}, {"lastid", "keyvalue", dbINTEGER},
        {"remark", "commid", dbINTEGER}, {"remark", "lineno", dbINTEGER},
        {"remark", "remark", dbSTRING},
    };
    for (const auto &u : uses) {
        Relation *rel = relation(u.table);
        ASSERT_NE(rel, nullptr) << u.table;
        Field *f = field(rel, u.field);
        ASSERT_NE(f, nullptr) << u.table << "." << u.field;
        EXPECT_EQ(f->ref.attr->type, u.type) << u.table << "." << u.field;
    }
    // Id names are stored as values of this field. The longest of those in the test above is
    // stassid with 7 characters, and a shorter field could not hold it.
    Attribute *keyname = attribute("keyname");
    ASSERT_NE(keyname, nullptr);
    EXPECT_GE(keyname->size, static_cast<long>(std::strlen("stassid")));
}

// The null record is every null value printed with its format; a value
// wider than its field would be cut (and could then no longer read back as
// null), a narrower one would leave the column ragged.
TEST_F(Css30, NullValuesPrintToTheirFieldWidth) {
    // A lower bound, so that the loop cannot pass merely because few attributes were read.
    EXPECT_GE(cntarr(schema_->attrs_root), 130);
    Tbl *names = keysarr(schema_->attrs_root);
    for (const std::string &name : texts(names)) {
        SCOPED_TRACE(name);
        Attribute *a = attribute(name.c_str());
        ASSERT_NE(a->null, nullptr);
        // The format comes from the schema and goes straight to snprintf, where a conversion that
        // does not fit the argument is undefined behaviour. The pattern for the type is therefore
        // asserted before the call: long for ld, double for f, a C string for s.
        std::string fmt = a->fmt;
        char buf[256];
        int n = -1;
        switch (a->type) {
        case dbINTEGER:
        case dbYEARDAY:
            ASSERT_TRUE(std::regex_match(fmt, std::regex("%[0-9]+ld"))) << fmt;
            // snprintf returns the full length even if the buffer is too small, so n is the true
            // printed width. A null of -1 under %8ld gives six blanks and two characters, 8 in
            // all.
            n = std::snprintf(buf, sizeof buf, fmt.c_str(), std::atol(a->null));
            break;
        case dbREAL:
        case dbTIME:
            ASSERT_TRUE(std::regex_match(fmt, std::regex("%[0-9]+\\.[0-9]+f"))) << fmt;
            n = std::snprintf(buf, sizeof buf, fmt.c_str(), std::strtod(a->null, nullptr));
            break;
        case dbSTRING:
            ASSERT_TRUE(std::regex_match(fmt, std::regex("%-[0-9]+s"))) << fmt;
            // The width in the format is a minimum, so a null text longer than the field makes n
            // larger than the size and the check fails.
            n = std::snprintf(buf, sizeof buf, fmt.c_str(), a->null);
            break;
        default:
            ADD_FAILURE() << "unexpected type " << a->type;
        }
        EXPECT_EQ(n, a->size) << "null '" << a->null << "' printed as '" << buf << "'";
    }
    freetbl(names, nullptr);
}

class DemoSchema : public ShippedSchema {
  protected:
    // Both files are placed in the directory, but the descriptor names demo alone.
    void SetUp() override { open_with({"demo", "demo.attributes"}, "demo"); }
};

TEST_F(DemoSchema, CompilesWithItsIncludeLikeSeparatorAndView) {
    EXPECT_EQ(register_text(), "");
    EXPECT_STREQ(schema_->name, "demo");
    ASSERT_NE(schema_->timedate, nullptr);
    EXPECT_STREQ(schema_->timedate, "lddate");

    // The sums are written as the field widths plus one byte per field for separators and newline:
    // station has 80 bytes in 6 fields, which makes 86.
    const struct {
        const char *name;
        long size;
    } sizes[] = {
        {"station", 6 + 9 + 9 + 9 + 30 + 17 + 6}, {"reading", 8 + 6 + 17 + 8 + 12 + 8 + 17 + 7},
        {"reading_archive", 8 + 6 + 17 + 8 + 12 + 8 + 17 + 7}, {"tag", 6 + 20 + 17 + 3},
        {"lastid", 15 + 8 + 17 + 3}, {"remark", 8 + 8 + 80 + 17 + 4},
        {"station_reading", 64},
    };
    for (const auto &s : sizes) {
        Relation *rel = relation(s.name);
        ASSERT_NE(rel, nullptr) << s.name;
        EXPECT_EQ(rel->size, s.size) << s.name;
    }

    Relation *tag = relation("tag");
    EXPECT_EQ(tag->fldsep, '|');
    EXPECT_EQ(tag->recsep, '\n');
    // The bar takes one byte like the usual blank, so the offset is 28 and a different separator
    // moves nothing.
    EXPECT_EQ(field(tag, "lddate")->disp, 6 + 1 + 20 + 1);

    // The archive must repeat the field list of reading in the same order and have these primary
    // keys, yet define no id itself. The link for rdid therefore still leads to reading.
    Relation *archive = relation("reading_archive");
    EXPECT_EQ(texts(archive->fieldnames_tbl), texts(relation("reading")->fieldnames_tbl));
    EXPECT_EQ(texts(archive->primary_keys), (std::vector<std::string>{"sta", "time", "kind"}));
    EXPECT_EQ(archive->unique_name, nullptr) << "Defines stays with reading";
    EXPECT_STREQ(static_cast<char *>(getarr(schema_->links_arr, "rdid")), "reading");

    Relation *view = relation("station_reading");
    EXPECT_NE(view->view, 0);
    EXPECT_EQ(view->rels_count, 2);
    EXPECT_EQ(texts(view->relnames_tbl), (std::vector<std::string>{"station", "reading"}));
    // The view has the 6 fields of station and the 7 of reading, 13 in all, so none is dropped or
    // merged.
    EXPECT_EQ(view->fields_count, 6 + 7);
}

}  // namespace
