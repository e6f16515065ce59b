// Join keys inferred from two relations' keys, and the field
// equivalences they use.
#include "keys_fixture.h"

namespace keystest {
namespace {

TEST(EquivField, TimesAndValiditiesStandForEachOther) {
    struct Case {
        const char *field, *partner;
    };
    const Case cases[] = {
        {"time::endtime", "ondate::offdate"}, {"ondate::offdate", "time::endtime"}, {"time", "ondate"},
        {"ondate", "time"}, {"sta", "\b"}, {"endtime", "\b"},
    };
    for (const Case &c : cases) EXPECT_STREQ(equiv_field(const_cast<char *>(c.field)), c.partner) << c.field;
    EXPECT_STREQ(equiv_field(nullptr), "\b");
}

// Relations compiled into the test schema for one case.
const char *const kJoinSchema = R"(
Attribute arid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Attribute orid Integer ( 8 ) Format ( "%8ld" ) Null ( "-1" ) ;
Relation pick Fields ( sta time arid orid ) Primary ( sta time ) Alternate ( arid ) Foreign ( orid ) ;
Relation assoc Fields ( arid orid sta ) Primary ( arid sta ) Foreign ( arid ) ;
Relation origin Fields ( orid time ) Primary ( time ) Alternate ( orid ) ;
Relation segment Fields ( sta chan time endtime ) Primary ( sta chan time::endtime ) ;
Relation station Fields ( sta ondate offdate ) Primary ( sta ondate::offdate ) ;
Relation lone Fields ( n ) Primary ( n ) ;
)";

TEST_F(KeysTest, JoinKeysComeFromForeignKeysFirstThenSharedKeyNames) {
    struct Case {
        const char *a, *b;
        int result;
        std::vector<std::string> keys1, keys2;
    };
    const Case cases[] = {
        // A foreign key of the first that is the second's alternate key.
        {"pick", "origin", 0, {"orid"}, {"orid"}},
        // A foreign key of the second that is the first's alternate key,
        // although the primary keys share sta.
        {"pick", "assoc", 0, {"arid"}, {"arid"}},
        // Shared primary key names; a range against its start comes last.
        {"segment", "pick", 0, {"sta", "time::endtime"}, {"sta", "time"}},
        {"pick", "segment", 0, {"sta", "time"}, {"sta", "time::endtime"}},
        // Equivalent names.
        {"segment", "station", 0, {"sta", "time::endtime"}, {"sta", "ondate::offdate"}},
        {"pick", "station", 0, {"sta", "time"}, {"sta", "ondate::offdate"}},
        {"pick", "lone", 1, {}, {}},
    };
    Dbptr db = open();
    ASSERT_EQ(dbcompile(db, const_cast<char *>(kJoinSchema)), 0) << take_messages();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        Tbl *k1 = reinterpret_cast<Tbl *>(1), *k2 = reinterpret_cast<Tbl *>(1);
        EXPECT_EQ(dbfind_join_keys(table(db, c.a), table(db, c.b), &k1, &k2), c.result);
        if (c.result == 1) {
            EXPECT_EQ(k1, nullptr);
            EXPECT_EQ(k2, nullptr);
            continue;
        }
        EXPECT_EQ(lgtest::texts(k1), c.keys1);
        EXPECT_EQ(lgtest::texts(k2), c.keys2);
        freetbl(k1, nullptr);
        freetbl(k2, nullptr);
    }
    Tbl *k1 = nullptr, *k2 = nullptr;
    EXPECT_EQ(dbfind_join_keys(table(db, "pick"), Dbptr{db.database, 999, dbALL, dbALL}, &k1, &k2), dbINVALID);
}

TEST(MatchKeys, PairsRangesLastAndPrefixesMatchTheirStart) {
    struct Case {
        std::vector<const char *> a, b;
        std::vector<std::string> keys1, keys2;
    };
    const Case cases[] = {
        {{"time::endtime", "sta"}, {"sta", "time"}, {"sta", "time::endtime"}, {"sta", "time"}},
        // The first of the second list that matches is taken.
        {{"sta"}, {"chan", "sta", "sta"}, {"sta"}, {"sta"}},
        // A start that merely begins the other name matches too.
        {{"time::endtime"}, {"timezone"}, {"time::endtime"}, {"timezone"}},
        {{"ondate"}, {"time::endtime"}, {"ondate"}, {"time::endtime"}},
        {{"a", "b"}, {"c"}, {}, {}},
    };
    for (const Case &c : cases) {
        Tbl *a = newtbl(4), *b = newtbl(4), *k1 = newtbl(4), *k2 = newtbl(4);
        for (const char *s : c.a) pushtbl(a, const_cast<char *>(s));
        for (const char *s : c.b) pushtbl(b, const_cast<char *>(s));
        EXPECT_EQ(lg_keys::match_keys(a, maxtbl(a), b, maxtbl(b), k1, k2), static_cast<long>(c.keys1.size()));
        EXPECT_EQ(lgtest::texts(k1), c.keys1);
        EXPECT_EQ(lgtest::texts(k2), c.keys2);
        for (Tbl *t : {a, b, k1, k2}) freetbl(t, nullptr);
    }
}

}  // namespace
}  // namespace keystest
