// Metadata queries on a css3.0 database with a site table file: every code
// at the levels it answers and refuses, answers returned as results, the
// presets a failed query leaves, and the lists computed once and kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "css_database.h"

namespace {

using lgtest::CssDatabase;
using lgtest::registered;
using lgtest::take_messages;
using lgtest::texts;
using Strings = std::vector<std::string>;

// One query's two results side by side, since some codes return their answer as the status as
// well, while others return 0 and answer only through the value.
struct Answer {
    int status;
    Dbvalue value;
};

// Fills the value with 0x5a bytes before the call, so a code that writes nothing can't pass for
// one that wrote 0 or a null pointer. Checks of presets on failed queries depend on this: a zeroed
// value would hide a missing write.
Answer ask(Dbptr db, int code) {
    Answer a;
    std::memset(&a.value, 0x5a, sizeof a.value);
    a.status = dbquery(db, code, &a.value);
    return a;
}

// Reads the answer as text, so it only suits codes that answer with a string. A null pointer
// becomes "(null)" because a std::string can't be built from null.
std::string text(const Answer &a) { return a.value.t ? a.value.t : "(null)"; }

// Opens the database read-only before each test and keeps pointers to the site table and to its
// lat field in record 1. Tests that need a writable database or their own open mode don't use this
// fixture.
class Query : public ::testing::Test {
  protected:
    void SetUp() override {
        elog_clear_register(0);
        // A failed open ends SetUp here with the registered messages in the report; d then stays
        // -1 and site and lat keep their zero values.
        ASSERT_EQ(css.open("r"), 0) << take_messages();
        d = css.db().database;
        site = css.table("site");
        lat = css.field("site", "lat", 1);
    }
    Schema *schema() const { return css.database()->schema; }
    // Looks the relation up by name in the schema itself, which gives the tests an expected value
    // that doesn't pass through dbquery.
    Relation *relation(const char *name) const {
        return static_cast<Relation *>(getarr(schema()->rels_root, name));
    }
    Attribute *attribute(const char *name) const {
        return static_cast<Attribute *>(getarr(schema()->attrs_root, name));
    }

    // Must stay declared before css, whose initializer uses it. Members are destroyed in reverse,
    // so the directory also outlives the database.
    lgtest::TempDir dir;
    CssDatabase css{dir, "db", "other/{master}"};
    long d = -1;
    Dbptr site{}, lat{};
};

// Answers about the database have to be the same whatever the other three parts of the pointer
// hold, so the whole list is asked through several pointers.
TEST_F(Query, DatabaseCodesIgnoreTableFieldAndRecord) {
    struct Case {
        int code;
        std::string expected;
    } cases[] = {
        {dbDATABASE_NAME, css.name()},
        {dbDATABASE_FILENAME, css.name()},
        {dbSCHEMA_NAME, "css3.0"},
        {dbSCHEMA_LIST, "css3.0"},
        {dbLOCKS, "none"},
        {dbIDSERVER, ""},
        {dbTIMEDATE_NAME, "lddate"},
        {dbDBPATH, "other/{master}"},
        {dbDATABASE_DESCRIPTION, ""},
        {dbDATABASE_DETAIL, ""},
        {dbSCHEMA_DESCRIPTION, "Seismological relational schema, CSS version 3.0"},
        {dbSCHEMA_DETAIL, schema()->detail},
    };
    // The three pointers are a plain database, a valid field of record 2 in site, and table 3 with
    // a field and record far out of range. The last would fail if these codes checked the field or
    // record.
    for (Dbptr p : {Dbptr{d, dbALL, dbALL, dbALL}, Dbptr{d, site.table, lat.field, 2}, Dbptr{d, 3, 999, -7}}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.code);
            Answer a = ask(p, c.code);
            EXPECT_EQ(a.status, 0);
            EXPECT_EQ(text(a), c.expected);
        }
        EXPECT_EQ(ask(p, dbDATABASE_IS_WRITEABLE).value.i, 0);
        Answer count = ask(p, dbTABLE_COUNT);
        EXPECT_EQ(count.value.i, 20);
        EXPECT_EQ(count.status, 20) << "the table count is also the result";
        // Compares addresses, not contents: the answer is the schema's own list, so a caller must
        // not free or change it. The same holds for the two queries that follow.
        EXPECT_EQ(ask(p, dbSCHEMA_TABLES).value.tbl, schema()->alltables);
        EXPECT_EQ(ask(p, dbSCHEMA_FIELDS).value.tbl, schema()->attrs_tbl);
        EXPECT_EQ(ask(p, dbLASTIDS).value.arr, css.database()->lastids);
    }
    Tbl *tables = ask(css.db(), dbSCHEMA_TABLES).value.tbl;
    ASSERT_EQ(maxtbl(tables), 20);
    EXPECT_STREQ(static_cast<char *>(gettbl(tables, 0)), "affiliation");
    // This map leads from an id attribute to the table that defines it, so chanid gives sitechan
    // and orid gives origin.
    Arr *links = ask(css.db(), dbLINK_FIELDS).value.arr;
    EXPECT_STREQ(static_cast<char *>(getarr(links, "chanid")), "sitechan");
    EXPECT_STREQ(static_cast<char *>(getarr(links, "orid")), "origin");
    EXPECT_EQ(registered(), "");
}

TEST_F(Query, DescriptorModesAndServer) {
    // The descriptor written below names no id server, so the expected idhost:2345 can only come
    // from the environment.
    lgtest::ScopedEnv server("DBIDSERVER", std::string("idhost:2345"));
    lgtest::write_file(dir.file("described"),
                       "#\nschema css3.0\ndblocks local\nDescription stations of the north\nDetail one line\n");
    Dbptr db;
    std::string name = dir.file("described");
    // dbopen takes non-const char pointers, hence the named string with data() and the cast on the
    // mode. Opening with r+ is what makes the writable query below answer 1.
    ASSERT_EQ(dbopen(name.data(), const_cast<char *>("r+"), &db), 0) << take_messages();
    EXPECT_EQ(text(ask(db, dbIDSERVER)), "idhost:2345");
    EXPECT_EQ(text(ask(db, dbLOCKS)), "local");
    EXPECT_EQ(text(ask(db, dbDATABASE_DESCRIPTION)), "stations of the north");
    EXPECT_EQ(text(ask(db, dbDATABASE_DETAIL)), "one line");
    EXPECT_EQ(ask(db, dbDATABASE_IS_WRITABLE).value.i, 1);

    // The locking mode is set directly in the open database, which reaches values that no
    // descriptor here produces. The saved mode goes back before dbclose, so closing runs under the
    // mode the database was opened with.
    Database *database = Database_List[db.database];
    const int saved = database->locks;
    struct Case {
        int locks;
        const char *name;
    } cases[] = {{-1, "local"}, {0, "none"}, {-2, "nfs"}, {7, "*invalid*"}, {-3, "*invalid*"}};
    // Known modes are -1, 0 and -2. The values 7 and -3 lie on either side of them and must give
    // the fixed text *invalid* instead of failing the query.
    for (const Case &c : cases) {
        database->locks = c.locks;
        EXPECT_EQ(text(ask(db, dbLOCKS)), c.name) << c.locks;
    }
    database->locks = saved;
    EXPECT_EQ(dbclose(db), 0);
}

TEST_F(Query, TableCodesOnSite) {
    Relation *rel = relation("site");
    const Dbptr p = {d, site.table, lat.field, 2};  // field and record are ignored
    struct TextCase {
        int code;
        std::string expected;
    } texts_expected[] = {
        {dbTABLE_NAME, "site"},
        {dbTABLE_DESCRIPTION, "station locations"},
        {dbTABLE_DETAIL, rel->detail},
        {dbTABLE_FILENAME, dir.file("db.site")},
        {dbTABLE_DIRNAME, dir.path()},
        {dbTABLE_CREATION, "dbopen site"},
    };
    for (const TextCase &c : texts_expected) {
        SCOPED_TRACE(c.code);
        Answer a = ask(p, c.code);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(text(a), c.expected);
    }
    struct LongCase {
        int code;
        long expected;
        // True where the answer is also the status. For dbRECORD_COUNT both are 3; for
        // dbRECORD_SEPARATOR the value is a newline but the status is 0.
        bool returned;
    } longs[] = {
        {dbRECORD_SEPARATOR, '\n', false},
        {dbFIELD_SEPARATOR, ' ', false},
        {dbTABLE_IS_TRANSIENT, 0, false},
        {dbTABLE_IS_VIEW, 0, false},
        {dbTABLE_IS_WRITEABLE, 0, false},
        {dbTABLE_IS_ADDABLE, 0, false},
        {dbRECORD_SIZE, 156, true},
        {dbVIEW_TABLE_COUNT, 1, true},
        {dbFIELD_COUNT, 12, true},
        {dbRECORD_COUNT, 3, true},
        {dbTABLE_SIZE, 3 * 156, true},
        {dbTABLE_PRESENT, 1, true},
    };
    for (const LongCase &c : longs) {
        SCOPED_TRACE(c.code);
        Answer a = ask(p, c.code);
        EXPECT_EQ(a.value.i, c.expected);
        // Codes marked as not returned must give status 0 even when their value isn't 0, so a
        // caller can't take the field separator from the result.
        EXPECT_EQ(a.status, c.returned ? c.expected : 0);
    }
    EXPECT_EQ(texts(ask(p, dbTABLE_FIELDS).value.tbl),
              (Strings{"sta", "ondate", "offdate", "lat", "lon", "elev", "staname", "statype", "refsta", "dnorth",
                       "deast", "lddate"}));
    EXPECT_EQ(texts(ask(p, dbPRIMARY_KEY).value.tbl), (Strings{"sta", "ondate::offdate"}));
    EXPECT_EQ(texts(ask(p, dbALTERNATE_KEY).value.tbl), Strings{});
    EXPECT_EQ(texts(ask(p, dbFOREIGN_KEYS).value.tbl), Strings{});
    EXPECT_EQ(texts(ask(p, dbVIEW_TABLES).value.tbl), Strings{});
    Answer id = ask(p, dbUNIQUE_ID_NAME);
    EXPECT_EQ(id.status, 0);
    // Having no id isn't an error: the status is 0 and the text pointer is null, so callers must
    // check the pointer and not just the status.
    EXPECT_EQ(id.value.t, nullptr) << "site defines no id";

    // The mapped records themselves.
    Answer address = ask(p, dbTABLE_ADDRESS);
    ASSERT_NE(address.value.t, nullptr);
    // The length is given explicitly, 3 * 156 = 468 bytes, because the records are compared as raw
    // bytes and not as a terminated string.
    EXPECT_EQ(std::string(address.value.t, 3 * 156), lgtest::site_records(3));

    Dbptr sitechan = css.table("sitechan");
    EXPECT_EQ(text(ask(sitechan, dbUNIQUE_ID_NAME)), "chanid");
    EXPECT_EQ(texts(ask(sitechan, dbALTERNATE_KEY).value.tbl), Strings{"chanid"});
    EXPECT_EQ(texts(ask(css.table("arrival"), dbFOREIGN_KEYS).value.tbl), (Strings{"stassid", "chanid", "commid"}));

    // A table without a file: no records, not present, nothing mapped.
    Dbptr origin = css.table("origin");
    // A status of 0 is a valid count here, different from dbINVALID, so a table without a file can
    // still be queried.
    EXPECT_EQ(ask(origin, dbRECORD_COUNT).status, 0);
    EXPECT_EQ(ask(origin, dbTABLE_PRESENT).status, 0);
    EXPECT_EQ(ask(origin, dbTABLE_ADDRESS).value.t, nullptr);
    EXPECT_EQ(registered(), "");
}

// Most of these codes come in pairs, a field code and a general one such as dbFIELD_UNITS's
// neighbours dbFIELD_FORMAT and dbFORMAT; on a field pointer both of a pair must agree.
TEST_F(Query, FieldCodesOnSiteLat) {
    Attribute *a = attribute("lat");
    struct TextCase {
        int code;
        std::string expected;
    } cases[] = {
        {dbNULL, "-999.0"},
        {dbFIELD_FORMAT, "%9.4f"},
        {dbFORMAT, "%9.4f"},
        {dbFIELD_RANGE, "lat >= -90.0 && lat <= 90.0"},
        {dbFIELD_UNITS, "Degrees"},
        {dbFIELD_DESCRIPTION, "latitude"},
        {dbDESCRIPTION, "latitude"},
        {dbFIELD_DETAIL, a->detail},
        {dbDETAIL, a->detail},
        {dbFIELD_NAME, "lat"},
        {dbNAME, "lat"},
        {dbFIELD_BASE_TABLE, "site"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.code);
        Answer x = ask(lat, c.code);
        EXPECT_EQ(x.status, 0);
        EXPECT_EQ(text(x), c.expected);
    }
    struct LongCase {
        int code;
        long expected;
        bool returned;
    } longs[] = {
        {dbFIELD_INDEX, 25, false},
        {dbFIELD_TYPE, dbREAL, true},
        {dbTYPE, dbREAL, true},
        {dbFIELD_SIZE, 9, true},
        {dbSIZE, 9, true},
        {dbCOUNT, 12, true},  // the relation's fields
    };
    // The index 25 is a byte offset in the record, not a position in the field list, where lat is
    // the fourth name. The offset comes back only through the value, with status 0.
    for (const LongCase &c : longs) {
        SCOPED_TRACE(c.code);
        Answer x = ask(lat, c.code);
        EXPECT_EQ(x.value.i, c.expected);
        EXPECT_EQ(x.status, c.returned ? c.expected : 0);
    }
    Strings users = texts(ask(lat, dbFIELD_TABLES).value.tbl);
    // The list must match the attribute's own relations in content and order; the two lookups
    // after it guard against both being empty.
    EXPECT_EQ(users, texts(a->relations));
    EXPECT_NE(std::find(users.begin(), users.end(), "site"), users.end());
    EXPECT_NE(std::find(users.begin(), users.end(), "origin"), users.end());

    // An attribute without units or range answers the empty text.
    Dbptr sta = css.field("site", "sta", dbALL);
    EXPECT_EQ(text(ask(sta, dbFIELD_UNITS)), "");
    EXPECT_EQ(text(ask(sta, dbFIELD_RANGE)), "");
    // ondate is stored as a year and day, and its type must come back as dbYEARDAY and not as a
    // plain integer.
    EXPECT_EQ(ask(css.field("site", "ondate", 0), dbFIELD_TYPE).status, dbYEARDAY);
    EXPECT_EQ(registered(), "");
}

// General codes take their level from the pointer: dbALL as table means the database, dbALL as
// field means the table, and otherwise the field is meant.
TEST_F(Query, CodesOfSeveralLevels) {
    // Field and record are set to 4 on purpose. With dbALL as the table they must not move the
    // query down to a lower level.
    const Dbptr database = {d, dbALL, 4, 4};
    const Dbptr table = {d, site.table, dbALL, 2};
    struct Case {
        int code;
        Dbptr ptr;
        std::string expected;
    } cases[] = {
        {dbNAME, database, css.name()},
        {dbNAME, table, "site"},
        {dbNAME, lat, "lat"},
        {dbDESCRIPTION, database, "Seismological relational schema, CSS version 3.0"},
        {dbDESCRIPTION, table, "station locations"},
        {dbDETAIL, database, schema()->detail},
        {dbDETAIL, table, relation("site")->detail},
        {dbTYPE, database, "css3.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Answer a = ask(c.ptr, c.code);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(text(a), c.expected);
    }
    Answer count = ask(database, dbCOUNT);
    // Unlike dbTABLE_COUNT and the table's dbCOUNT, this count is found only in the value, so a
    // caller passing no value can't get it.
    EXPECT_EQ(count.status, 0) << "the database count is not returned";
    EXPECT_EQ(count.value.i, database_count());
    EXPECT_EQ(ask(table, dbCOUNT).status, 20);

    // dbSIZE: a field's width, a record's length, a table's bytes; a
    // record number stands for record 0, which must exist.
    struct SizeCase {
        Dbptr ptr;
        int expected;
    } sizes[] = {
        {{d, site.table, lat.field, 2}, 9},
        {{d, site.table, lat.field, 40}, 9},
        {{d, site.table, dbALL, 40}, 156},
        {{d, site.table, dbALL, dbSCRATCH}, 156},
        {{d, site.table, dbALL, dbNULL}, 156},
        {{d, site.table, dbALL, dbALL}, 3 * 156},
        {{d, dbALL, dbALL, dbALL}, dbINVALID},
    };
    // Site has 3 records, so record 40 doesn't exist, yet the field still gives 9 and the record
    // 156. Only dbALL as record asks for the whole table, 3 * 156 = 468.
    for (const SizeCase &c : sizes) {
        SCOPED_TRACE(std::to_string(c.ptr.field) + " " + std::to_string(c.ptr.record));
        EXPECT_EQ(ask(c.ptr, dbSIZE).status, c.expected);
    }
    Dbptr origin_record = css.table("origin");
    origin_record.record = 3;
    EXPECT_EQ(ask(origin_record, dbSIZE).status, dbINVALID);
    // The message names record 0 although record 3 was asked for, because the check is made on the
    // substituted record; origin has no records, so even 0 is missing.
    EXPECT_EQ(take_messages(), "Bad record id 0 in db pointer\n");
}

// The pointers all resolve, so the failure is only in the status: dbINVALID with nothing
// registered. Callers can probe a level without having to clear messages afterwards.
TEST_F(Query, LevelsACodeDoesNotAnswerFailQuietly) {
    struct Case {
        int code;
        Dbptr ptr;
    } cases[] = {
        {dbFIELD_SIZE, {d, site.table, dbALL, 1}},
        {dbFIELD_NAME, {d, site.table, dbALL, dbALL}},
        {dbNULL, {d, site.table, dbALL, 0}},
        {dbTYPE, {d, site.table, dbALL, 0}},
        {dbTABLE_NAME, {d, dbALL, 3, 3}},
        {dbRECORD_COUNT, {d, dbALL, dbALL, dbALL}},
        {dbPRIMARY_KEY, {d, dbALL, dbALL, dbALL}},
        {dbSIZE, {d, dbALL, dbALL, dbALL}},
        {dbFIELD_TABLES, {d, site.table, dbALL, dbALL}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Answer a = ask(c.ptr, c.code);
        EXPECT_EQ(a.status, dbINVALID);
    }
    EXPECT_EQ(registered(), "");
}

TEST_F(Query, FailedQueriesLeaveTheirPresets) {
    // Every code of the constant table and a few unknown ones, asked about a
    // database that is not open.
    std::vector<int> codes;
    for (int i = 0; i < Dbxlatn; i++) codes.push_back(Dbxlat[i].num);
    // Codes outside the constant table must leave a preset too, so a caller that ignores the
    // status still finds a defined value.
    for (int unknown : {-335, -337, -339, -340, -369, -300, -371, 0, 12345}) codes.push_back(unknown);
    // The codes whose preset is a text. A new text code in the constant table has to be added
    // here, or the loop expects a 0 value from it and fails.
    const int text_codes[] = {-505, -367, -366, -365, -363, -362, -361, -360, -357, -356, -354, -344,
                              -341, -336, -331, -330, -329, -327, -326, -320, -319, -318, -317, -316,
                              -315, -314, -313, -312, -311, -310, -309, -308, -307, -306};
    for (int code : codes) {
        SCOPED_TRACE(code);
        Answer a = ask(Dbptr{998, dbALL, dbALL, dbALL}, code);
        // These two need no open database, so they succeed even with database 998, and their
        // values aren't presets to check.
        if (code == dbSCHEMA_DEFAULT || code == dbDATABASE_COUNT) {
            EXPECT_EQ(a.status, 0);
            continue;
        }
        EXPECT_EQ(a.status, dbINVALID);
        bool is_text = std::find(std::begin(text_codes), std::end(text_codes), code) != std::end(text_codes);
        // Text codes leave a readable string rather than null, so printing the answer of a failed
        // query doesn't crash; other codes leave 0.
        if (is_text) EXPECT_EQ(text(a), "**bad dbquery**");
        else EXPECT_EQ(a.value.i, 0);
    }
    elog_clear_register(0);

    // The same presets when the pointer resolves but the level is wrong.
    Answer a = ask(Dbptr{d, site.table, dbALL, dbALL}, dbFIELD_FORMAT);
    EXPECT_EQ(text(a), "**bad dbquery**");
    a = ask(Dbptr{d, site.table, dbALL, dbALL}, dbFIELD_INDEX);
    EXPECT_EQ(a.value.i, 0);
}

// Two wordings are told apart: codes dbquery has no case for are not recognized, while dbALL and
// dbSCRATCH are known constants that it does not support as queries.
TEST_F(Query, UnknownAndUnsupportedCodes) {
    struct Case {
        int code;
        std::string message;
    } cases[] = {
        {-335, "dbquery doesn't recognize code -335\n"},
        {dbINVALID, "dbquery doesn't recognize code -102\n"},
        {dbSTRING, "dbquery doesn't recognize code 6\n"},
        {dbFIELD_LEVEL, "dbquery doesn't recognize code -404\n"},
        {dbALL, "dbquery doesn't support code -501\n"},
        {dbSCRATCH, "dbquery doesn't support code -504\n"},
    };
    for (const Case &c : cases) {
        Answer a = ask(site, c.code);
        EXPECT_EQ(a.status, dbINVALID);
        EXPECT_EQ(a.value.i, 0);
        // Taking the messages also empties the register, so each comparison sees the message of
        // its own query alone.
        EXPECT_EQ(take_messages(), c.message);
    }
    // A pointer that does not resolve: resolution's message, nothing more.
    EXPECT_EQ(ask(Dbptr{d, 77, dbALL, dbALL}, dbTABLE_NAME).status, dbINVALID);
    EXPECT_EQ(take_messages(), "Bad table id 77 in db pointer\n");
}

// Only these two codes are asked with the invalid pointer; they concern the program as a whole and
// must not try to resolve it.
TEST_F(Query, AnswersWithoutAPointer) {
    Answer a = ask(dbinvalid(), dbSCHEMA_DEFAULT);
    EXPECT_EQ(a.status, 0);
    // The same address is expected, so the answer is the global default itself and not a copy for
    // the caller to free.
    EXPECT_EQ(a.value.t, Default_schema);
    a = ask(dbinvalid(), dbDATABASE_COUNT);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.value.i, database_count());
    EXPECT_EQ(registered(), "");
}

TEST_F(Query, ANullValueTakesOnlyTheResult) {
    // Counts and sizes are their own result; callers that want nothing
    // else pass no place for the answer, and text codes must not crash
    // either.
    EXPECT_EQ(dbquery(site, dbRECORD_SIZE, nullptr), 156);
    EXPECT_GE(dbquery(site, dbRECORD_COUNT, nullptr), 0);
    EXPECT_EQ(dbquery(site, dbTABLE_NAME, nullptr), 0);
    // The failing path must cope with a null value as well, since it would otherwise write its
    // preset through the pointer.
    EXPECT_EQ(dbquery(site, -9999, nullptr), dbINVALID);
    take_messages();
}

TEST_F(Query, RecordCountFollowsAppendsOfOtherProgramsAndFieldAndRecordAreIgnored) {
    EXPECT_EQ(ask(Dbptr{d, site.table, 5, 7}, dbRECORD_COUNT).status, 3);
    // Another program appends the remaining records of the fixture.
    std::string all = lgtest::read_file(lgtest::source_path("tests/data/css/default.site"));
    {
        // The stream lives in its own block so that it is flushed and closed before the next query
        // looks at the file. The first 3 * 156 = 468 bytes are skipped because the table already
        // holds those three records.
        std::ofstream out(dir.file("db.site"), std::ios::binary | std::ios::app);
        out << all.substr(3 * 156);
    }
    // The count must follow the file's new size although the table was already open and counted,
    // so a count must not be kept from an earlier query.
    EXPECT_EQ(ask(site, dbRECORD_COUNT).status, static_cast<int>(all.size() / 156));
    EXPECT_EQ(ask(site, dbTABLE_SIZE).status, static_cast<int>(all.size()));
}

TEST_F(Query, DatabaseNameCountsOpenDatabases) {
    // Counts are compared with this starting value, because the fixture already has a database
    // open.
    const int before = database_count();
    lgtest::write_file(dir.file("second"), "css3.0\n");
    lgtest::write_file(dir.file("third"), "css3.0\n");
    Dbptr second, third;
    std::string n2 = dir.file("second"), n3 = dir.file("third");
    ASSERT_EQ(dbopen(n2.data(), const_cast<char *>("r"), &second), 0);
    EXPECT_EQ(database_count(), before + 1);
    ASSERT_EQ(dbopen(n3.data(), const_cast<char *>("r"), &third), 0);
    ASSERT_EQ(dbopen(n3.data(), const_cast<char *>("r"), &third), 0);  // shared, not counted again
    EXPECT_EQ(database_count(), before + 2);
    EXPECT_EQ(dbclose(second), 0);
    EXPECT_EQ(database_count(), before + 1);
    EXPECT_EQ(dbclose(third), 0);
    // The third database was opened twice but closed once, and the count is already back at the
    // start.
    EXPECT_EQ(database_count(), before);
}

// Opens no database itself, so each test chooses the mode. The database is a local of the test and
// is therefore gone before the directory is.
class AddableQuery : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    lgtest::TempDir dir;
};

TEST_F(AddableQuery, ByOpenModeFileAndLockingMode) {
    CssDatabase css(dir, "db");
    ASSERT_EQ(css.open("r+"), 0) << take_messages();
    Dbptr site = css.table("site");
    Dbptr origin = css.table("origin");  // no file yet: addable in a writable directory
    EXPECT_EQ(ask(site, dbTABLE_IS_WRITEABLE).value.i, 1);
    EXPECT_EQ(ask(origin, dbTABLE_IS_WRITEABLE).value.i, 1);
    Database *database = css.database();
    struct Case {
        int locks;
        long expected;
    } cases[] = {{0, 1}, {-1, 1}, {-2, 1}};
    // Both tables must be addable under each valid locking mode, whether the file exists, as for
    // site, or has still to be made, as for origin.
    for (const Case &c : cases) {
        database->locks = c.locks;
        for (Dbptr p : {site, origin}) {
            Answer a = ask(p, dbTABLE_IS_ADDABLE);
            EXPECT_EQ(a.status, 0);
            EXPECT_EQ(a.value.i, c.expected) << c.locks;
        }
    }
    database->locks = 9;
    // The complaint about an unknown mode goes to standard error and not to the message register,
    // so it has to be captured; the register is still expected to be empty at the end.
    testing::internal::CaptureStderr();
    Answer a = ask(site, dbTABLE_IS_ADDABLE);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.status, dbINVALID);
    EXPECT_NE(said.find("unknown DBLOCKS code 9"), std::string::npos) << said;
    database->locks = 0;

    // A table that can't be written is never addable.
    Table *table = static_cast<Table *>(gettbl(database->tables_tbl, site.table));
    // Clears the flag on the open table directly, while the database itself stays open for
    // writing, so the 0 below can only come from the table. It is set back afterwards.
    table->writeable = 0;
    EXPECT_EQ(ask(site, dbTABLE_IS_ADDABLE).value.i, 0);
    table->writeable = 1;
    EXPECT_EQ(registered(), "");
}

TEST_F(AddableQuery, DatabaseFilesAndOtherKeyAreComputedOnceAndKept) {
    CssDatabase css(dir, "db");
    ASSERT_EQ(css.open("r"), 0) << take_messages();
    // The map leads from table name to file path and lists only tables that have a file, here just
    // site. It is kept by the database, so callers must not free it.
    Arr *files = ask(css.db(), dbDATABASE_FILES).value.arr;
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(cntarr(files), 1);
    EXPECT_EQ(std::string(static_cast<char *>(getarr(files, "site"))), css.name() + ".site");
    // A table file made afterwards is not in the kept map.
    lgtest::write_file(css.name() + ".affiliation", "");
    // The same address and the unchanged count show that the directory isn't read again: a caller
    // that needs new files can't rely on this answer.
    EXPECT_EQ(ask(css.db(), dbDATABASE_FILES).value.arr, files);
    EXPECT_EQ(cntarr(files), 1);

    Dbptr event = css.table("event");
    Answer other = ask(event, dbOTHER_KEY);
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(texts(other.value.tbl), (Strings{"evname", "prefor", "auth", "commid"}));
    // A second query returns the very same list, so it belongs to the library. A list from a
    // direct dbother call is the caller's to free instead.
    EXPECT_EQ(ask(event, dbOTHER_KEY).value.tbl, other.value.tbl);
}

TEST(QueryViews, ViewsAndTheirFields) {
    lgtest::TempDir dir;
    lgtest::HandmadeDatabase hand(dir);
    elog_clear_register(0);
    const long both = lgtest::HandmadeDatabase::kBoth;
    // Gives the site relation a description that the test can recognize when it asks about the
    // view's table field of the same name.
    hand.relation(0)->desc = strdup("the sites");
    // In the view: site's sta (0) and time (1), chan's chan (2), then the
    // table fields site (3) and chan (4).
    struct Case {
        int code;
        Dbptr ptr;
        std::string expected;
    } cases[] = {
        {dbFIELD_BASE_TABLE, hand.ptr(both, 1, 0), "site"},
        {dbFIELD_BASE_TABLE, hand.ptr(both, 2, 0), "chan"},
        {dbFIELD_BASE_TABLE, hand.ptr(both, 3, 0), "both"},
        {dbFIELD_NAME, hand.ptr(both, 3, 0), "site"},
        {dbFIELD_NAME, hand.ptr(both, 2, dbALL), "chan"},
        {dbFIELD_DESCRIPTION, hand.ptr(both, 3, 0), "the sites"},
        {dbFIELD_FORMAT, hand.ptr(both, 4, 0), p_dbptr->fmt},
        {dbNULL, hand.ptr(both, 4, 0), p_dbptr->null},
        {dbTABLE_NAME, hand.ptr(both, 2, 1), "both"},
    };
    // An ordinary field names the table it comes from as its base, while a table field names the
    // view itself. A table field has no attribute, so its description comes from the relation, and
    // its format and null from p_dbptr.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " field " + std::to_string(c.ptr.field));
        Answer a = ask(c.ptr, c.code);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(text(a), c.expected);
    }
    EXPECT_EQ(ask(hand.ptr(both, 3, 0), dbFIELD_TYPE).status, dbDBPTR);
    EXPECT_EQ(ask(hand.ptr(both, 3, 0), dbFIELD_SIZE).status, 32);
    EXPECT_EQ(ask(hand.ptr(both, 1, 0), dbFIELD_TYPE).status, dbTIME);
    EXPECT_EQ(ask(hand.ptr(both, 1, 0), dbFIELD_INDEX).value.i, 7) << "the offset in site's record";
    // The failure is silent, as the empty register at the end shows.
    EXPECT_EQ(ask(hand.ptr(both, 3, 0), dbFIELD_TABLES).status, dbINVALID) << "a table field is no attribute";

    const Dbptr view = hand.ptr(both, dbALL, dbALL);
    // Any nonzero answer means a view, so callers must not compare this with 1.
    EXPECT_EQ(ask(view, dbTABLE_IS_VIEW).value.i, 10) << "the stored row-count hint";
    EXPECT_EQ(ask(view, dbTABLE_IS_TRANSIENT).value.i, 1);
    EXPECT_EQ(ask(view, dbVIEW_TABLE_COUNT).status, 2);
    // 64 is two table fields of 32 each: a view's record holds one pointer per table, not the
    // joined fields.
    EXPECT_EQ(ask(view, dbRECORD_SIZE).status, 64);
    // Only the ordinary fields count, so the answer is 3 although field numbers 3 and 4 can be
    // queried as table fields.
    EXPECT_EQ(ask(view, dbFIELD_COUNT).status, 3);
    EXPECT_EQ(ask(view, dbRECORD_COUNT).status, 2);
    EXPECT_EQ(texts(ask(view, dbVIEW_TABLES).value.tbl), (Strings{"site", "chan"}));
    EXPECT_EQ(texts(ask(view, dbTABLE_FIELDS).value.tbl), (Strings{"sta", "time", "chan"}));
    EXPECT_EQ(registered(), "");
}

TEST(QueryCompanions, OtherKeyOfTablesWithAndWithoutIds) {
    lgtest::TempDir dir;
    CssDatabase css(dir, "db");
    ASSERT_EQ(css.open("r"), 0) << take_messages();
    struct Case {
        const char *table;
        Strings expected;
    } cases[] = {
        {"event", {"evname", "prefor", "auth", "commid"}},
        {"remark", {"lineno", "remark"}},
        {"site", {}},        // defines no id
        {"sitechan", {}},    // defines chanid but has an alternate key
    };
    // The other key is what remains of the fields once the id and the load date are left out, and
    // is empty when a table has no id or already has an alternate key. For event, evid and lddate
    // go and four names remain.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Tbl *other = dbother(css.table(c.table));
        EXPECT_EQ(texts(other), c.expected);
        // Each call makes a list that the caller frees. The null second argument means no function
        // is applied to the names, so they are left alone.
        freetbl(other, nullptr);
    }
    Tbl *none = dbother(Dbptr{css.db().database, dbALL, dbALL, dbALL});
    EXPECT_EQ(maxtbl(none), 0);
    freetbl(none, nullptr);

    // Without a load-date attribute only the id is left out.
    Schema *schema = css.database()->schema;
    char *timedate = schema->timedate;
    // With no load-date name to compare against, lddate counts as an ordinary field and appears at
    // the end of the list. The name is put back before the database goes away.
    schema->timedate = nullptr;
    Tbl *other = dbother(css.table("event"));
    EXPECT_EQ(texts(other), (Strings{"evname", "prefor", "auth", "commid", "lddate"}));
    freetbl(other, nullptr);
    schema->timedate = timedate;
    elog_clear_register(0);
}

TEST(QueryCompanions, TablesUsingAnAttribute) {
    lgtest::TempDir dir;
    CssDatabase css(dir, "db");
    ASSERT_EQ(css.open("r"), 0) << take_messages();
    // Only the database part of the pointer matters, so table 4, field 5 and record 6 must not
    // narrow the search.
    Tbl *users = dbtables(Dbptr{css.db().database, 4, 5, 6}, const_cast<char *>("chanid"));
    EXPECT_EQ(texts(users), (Strings{"arrival", "sensor", "sitechan", "wfdisc"}));
    Tbl *none = dbtables(css.db(), const_cast<char *>("nosuch"));
    EXPECT_EQ(maxtbl(none), 0);
    // A database that isn't open, a null name and an unknown attribute all give this same list,
    // never null. As it is shared, a caller must not free it or add to it.
    EXPECT_EQ(dbtables(Dbptr{998, dbALL, dbALL, dbALL}, const_cast<char *>("chanid")), none)
        << "one shared empty list";
    EXPECT_EQ(dbtables(css.db(), nullptr), none);
    elog_clear_register(0);
}

}  // namespace
