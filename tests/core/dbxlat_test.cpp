// The exported table of constant names: its length, its order (programs
// index it), and the values against the constants programs compile with.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lg/db.h"

namespace {

// Pins down parts of the public interface that programs depend on in binary form. The first test
// walks Dbxlat beside a list of literal numbers, so a constant changed in the header and the table
// together still fails here. The other two fix the layout of Dbptr and the capacity of Dbvalue.
TEST(Dbxlat, NamesValuesAndOrder) {
    struct Expected {
        const char *name;
        int num;
    } expected[] = {
        {"dbALL", -501}, {"dbALTERNATE_KEY", -333}, {"dbBDOUBLE", 139}, {"dbBFLOAT", 138},
        {"dbBINT", 141}, {"dbBOOLEAN", 1}, {"dbBSHORT", 140}, {"dbCOUNT", -301},
        {"dbDATABASE_COUNT", -302}, {"dbDATABASE_DESCRIPTION", -308}, {"dbDATABASE_DETAIL", -313},
        {"dbDATABASE_FILENAME", -357}, {"dbDATABASE_IS_WRITEABLE", -359}, {"dbDATABASE_IS_WRITABLE", -359},
        {"dbDATABASE_NAME", -318}, {"dbDATABASE_FILES", -365}, {"dbDBPATH", -330}, {"dbDBPTR", 142},
        {"dbDESCRIPTION", -306}, {"dbDETAIL", -311}, {"dbFIELD_BASE_TABLE", -354}, {"dbFIELD_COUNT", -304},
        {"dbFIELD_DESCRIPTION", -310}, {"dbFIELD_DETAIL", -315}, {"dbFIELD_FORMAT", -344},
        {"dbFIELD_INDEX", -345}, {"dbFIELD_NAME", -320}, {"dbFIELD_RANGE", -341}, {"dbFIELD_SIZE", -324},
        {"dbFIELD_TABLES", -348}, {"dbFIELD_TYPE", -328}, {"dbFIELD_UNITS", -327}, {"dbFOREIGN_KEYS", -334},
        {"dbFORMAT", -326}, {"dbIDSERVER", -361}, {"dbINTEGER", 2}, {"dbINVALID", -102}, {"dbLASTIDS", -360},
        {"dbLINK", 8}, {"dbLINK_FIELDS", -350}, {"dbLOCKS", -362}, {"dbNAME", -316}, {"dbNULL", -505},
        {"dbOTHER_KEY", -370}, {"dbOUTER_JOIN", 2}, {"dbPRIMARY_KEY", -332}, {"dbREAL", 3},
        {"dbRECORD_COUNT", -305}, {"dbRECORD_SIZE", -343}, {"dbRESPONSE", 137}, {"dbSCHEMA_DEFAULT", -338},
        {"dbSCHEMA_DESCRIPTION", -307}, {"dbSCHEMA_DETAIL", -312}, {"dbSCHEMA_FIELDS", -351},
        {"dbSCHEMA_LIST", -363}, {"dbSCHEMA_NAME", -317}, {"dbSCHEMA_TABLES", -358}, {"dbSCRATCH", -504},
        {"dbSIZE", -322}, {"dbSORT_REVERSE", 1}, {"dbSORT_UNIQUE", 2}, {"dbSTRING", 6},
        {"dbTABLE_ADDRESS", -346}, {"dbTABLE_COUNT", -303}, {"dbTABLE_DESCRIPTION", -309},
        {"dbTABLE_DETAIL", -314}, {"dbTABLE_DIRNAME", -331}, {"dbTABLE_FIELDS", -347},
        {"dbTABLE_FILENAME", -329}, {"dbTABLE_IS_TRANSIENT", -355}, {"dbTABLE_IS_VIEW", -353},
        {"dbTABLE_IS_WRITEABLE", -352}, {"dbTABLE_IS_ADDABLE", -364}, {"dbTABLE_IS_WRITABLE", -352},
        {"dbTABLE_NAME", -319}, {"dbTABLE_PRESENT", -321}, {"dbTABLE_SIZE", -323}, {"dbTIME", 4},
        {"dbTIMEDATE_NAME", -356}, {"dbTYPE", -325}, {"dbUNIQUE_ID_NAME", -336}, {"dbVIEW_TABLES", -349},
        {"dbVIEW_TABLE_COUNT", -342}, {"dbWAVEFORM", 136}, {"dbYEARDAY", 5}, {"strEXPR", 171},
        {"strFIELD", 172}, {"strINTEGER", 167}, {"strNULL", 168}, {"strREAL", 166}, {"strSTRING", 169},
        {"strTIME", 170}, {"strUNKNOWN", 173}, {"dbTABLE_CREATION", -368}, {"dbFIELD_SEPARATOR", -366},
        {"dbRECORD_SEPARATOR", -367},
    };
    constexpr int n = sizeof expected / sizeof expected[0];
    // Guards the list above: a row dropped or added by accident stops the build before the table
    // is blamed for it.
    static_assert(n == 96);
    // This has to be fatal, since the loop would otherwise index past the end of a shorter table.
    ASSERT_EQ(Dbxlatn, n);
    std::set<std::string> names;
    for (int i = 0; i < n; i++) {
        // The trace adds the index to a failure, which shows where the order first slips.
        SCOPED_TRACE(i);
        EXPECT_STREQ(Dbxlat[i].name, expected[i].name);
        EXPECT_EQ(Dbxlat[i].num, expected[i].num);
        names.insert(Dbxlat[i].name);
    }
    // Names must be unique but numbers need not be: both spellings of dbTABLE_IS_WRITABLE share
    // -352, and 2 serves dbINTEGER, dbOUTER_JOIN and dbSORT_UNIQUE.
    EXPECT_EQ(names.size(), 96u);
}

TEST(Dbptr, IsFourSigned64BitMembers) {
    // Views store these structures as raw bytes, 32 for each constituent, so a change of size
    // would break their rows.
    EXPECT_EQ(sizeof(Dbptr), 32u);
    // 1LL << 40 does not fit in 32 bits; a narrower record member would lose it. The -1 and dbALL
    // need signed members.
    Dbptr p{-1, dbALL, dbALL, 1LL << 40};
    EXPECT_LT(p.database, 0);
    EXPECT_EQ(p.record, 1LL << 40);
    // Three 8-byte members come before record, which fixes it as the last one, without padding.
    EXPECT_EQ(offsetof(Dbptr, record), 24u);
}

TEST(Dbvalue, HoldsA1024CharacterText) {
    // The size is a lower bound, so other members may make the type larger.
    EXPECT_GE(sizeof(Dbvalue), 1024u);
    Dbvalue v;
    v.db = Dbptr{1, 2, 3, 4};
    // The values are given in the order database, table, field, record, so the third one must come
    // back as field.
    EXPECT_EQ(v.db.field, 3);
}

}  // namespace
