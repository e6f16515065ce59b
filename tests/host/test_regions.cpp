// Flinn-Engdahl regions: the 3600 published lookup points, well-known
// places, seismic regions and their names, poles, the date line,
// longitudes outside (-180, 180] and numbers outside the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "lg/host.h"
#include "temp_dir.h"

namespace {

// grname returns the buffer it was given, so the name is copied into a string before buf goes out
// of scope. A number outside the table gives an empty string.
std::string region_name(int n) {
    char buf[136];
    return grname(n, buf);
}

std::string seismic_name(int n) {
    char buf[136];
    return srname(n, buf);
}

}  // namespace

TEST(Regions, PublishedLookupPoints) {
    std::ifstream in(lgtest::source_path("tests/data/geo/lookups-lon-lat-name.tsv"));
    ASSERT_TRUE(in) << "lookup table missing";
    std::string line;
    // n counts the lines read, and wrong counts those whose name differs.
    int n = 0, wrong = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string lon, lat, name;
        // The name takes the rest of the line, so its blanks are kept.
        ASSERT_TRUE(std::getline(s, lon, '\t') && std::getline(s, lat, '\t') && std::getline(s, name)) << line;
        // The file gives longitude first while grnumber takes latitude first, hence the swapped
        // order.
        int g = grnumber(std::stod(lat), std::stod(lon));
        // wrong goes up at each mismatch, but just the first ten are printed, so a broad failure
        // does not flood the output.
        if (region_name(g) != name && wrong++ < 10) ADD_FAILURE() << line << ": got " << g << " " << region_name(g);
        n++;
    }
    // Without this count a shortened or empty table would pass with no mismatches.
    EXPECT_EQ(n, 3600);
    EXPECT_EQ(wrong, 0);
}

TEST(Regions, WellKnownPlaces) {
    struct Case {
        double lat, lon;
        const char *name;
        int seismic;
        const char *seismic_name;
    } cases[] = {
        {48, 12, "GERMANY", 36, "NORTHWESTERN EUROPE"},
        {64.1, -21.9, "ICELAND", 40, "ARCTIC ZONE"},
        {34.05, -118.25, "SOUTHERN CALIFORNIA", 3, "CALIFORNIA - NEVADA REGION"},
        {27.7, 85.3, "NEPAL", 26, "INDIA - TIBET - SZECHWAN - YUNAN"},
        {-18.1, 178.4, "FIJI ISLANDS", 13, "FIJI ISLANDS AREA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Follows the whole chain: position to region number, region to seismic region, and that
        // number to its name. For 48 N 12 E the steps are 543, 36 and "NORTHWESTERN EUROPE".
        int g = grnumber(c.lat, c.lon);
        EXPECT_EQ(region_name(g), c.name);
        EXPECT_EQ(srnumber(g), c.seismic);
        EXPECT_EQ(seismic_name(srnumber(g)), c.seismic_name);
    }
    EXPECT_EQ(grnumber(48, 12), 543);
}

TEST(Regions, PolesDateLineAndLongitudeWrap) {
    // Every longitude at a pole falls in its row for 90 degrees.
    for (double lon : {-180.0, -90.0, -0.0, 0.0, 45.5, 179.9, 180.0}) {
        EXPECT_EQ(region_name(grnumber(90, lon)), "LOMONOSOV RIDGE") << lon;
        EXPECT_EQ(region_name(grnumber(-90, lon)), "ANTARCTICA") << lon;
    }
    // 180 W is looked up as 180 E; just west of the line is another region.
    EXPECT_EQ(grnumber(-17.5, -180), grnumber(-17.5, 180));
    EXPECT_EQ(grnumber(-17.5, 180), grnumber(-17.5, 179.99));
    EXPECT_EQ(region_name(grnumber(-17.5, 180)), "FIJI ISLANDS");
    EXPECT_EQ(region_name(grnumber(-17.5, -179.99)), "FIJI ISLANDS REGION");
    EXPECT_EQ(region_name(grnumber(-19.6, -180)), "SOUTH OF FIJI ISLANDS");
    // Longitudes outside (-180, 180] wrap.
    for (double lon : {12.0 + 360, 12.0 - 360, 12.0 + 720, 12.0 - 1080}) EXPECT_EQ(grnumber(48, lon), 543) << lon;
    // 540 - 360 = 180, so a wrapped longitude can land exactly on the date line and must then be
    // read as east.
    EXPECT_EQ(grnumber(-17.5, 540), grnumber(-17.5, 180));
    // Just past the line, 180.01 - 360 = -179.99, which is on the western side.
    EXPECT_EQ(grnumber(-17.5, 180.01), grnumber(-17.5, -179.99));
    // Signs pick the quadrant: -0.0 counts as north and east, a small
    // negative value as south or west.
    EXPECT_EQ(grnumber(-0.0, -0.0), grnumber(0, 0));
    EXPECT_EQ(region_name(grnumber(0, 0)), "OFF S. COAST OF NORTHWEST AFRICA");
    EXPECT_EQ(region_name(grnumber(-0.5, 0)), "SOUTH ATLANTIC OCEAN");
}

TEST(Regions, EveryRegionHasANameAndASeismicRegion) {
    // Region numbers run from 1 to 757 and seismic regions from 1 to 50, both ends included.
    for (int g = 1; g <= 757; g++) {
        EXPECT_FALSE(region_name(g).empty()) << g;
        int s = srnumber(g);
        EXPECT_GE(s, 1) << g;
        EXPECT_LE(s, 50) << g;
    }
    EXPECT_EQ(region_name(1), "CENTRAL ALASKA");
    EXPECT_EQ(region_name(757), "GALAPAGOS TRIPLE JUNCTION REGION");
    EXPECT_EQ(seismic_name(1), "ALASKA - ALEUTIAN ARC");
    EXPECT_EQ(seismic_name(50), "ANTARCTICA");
    // The last ranges of the published list reach back to earlier seismic regions.
    EXPECT_EQ(srnumber(730), 5);
    EXPECT_EQ(srnumber(757), 44);
}

TEST(Regions, OutOfRangeGiveEmptyNamesAndRegisterWhy) {
    struct Bad {
        double lat, lon;
    } bad[] = {{90.0001, 0}, {-91, 0}, {std::nan(""), 0}, {0, std::nan("")}, {0, HUGE_VAL}, {-HUGE_VAL, 10}};
    // These calls come before the register is cleared, so their messages do not enter the count
    // below. NaN and infinity are refused like a latitude beyond 90 degrees.
    for (const Bad &b : bad) EXPECT_EQ(grnumber(b.lat, b.lon), -1) << b.lat << " " << b.lon;
    elog_clear_register(0);
    // The start text shows that a failing call empties the buffer instead of leaving old contents
    // in it.
    char buf[136] = "untouched";
    EXPECT_EQ(grname(0, buf), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_STREQ(grname(758, buf), "");
    EXPECT_STREQ(grname(-1, buf), "");
    EXPECT_EQ(srnumber(0), -1);
    EXPECT_EQ(srnumber(758), -1);
    EXPECT_STREQ(srname(0, buf), "");
    EXPECT_STREQ(srname(51, buf), "");
    // Three calls to grname, two to srnumber and two to srname, with one message each. A new
    // failing call above must raise this number.
    EXPECT_EQ(elog_count(), 7);
    char *msg = elog_string(1);
    ASSERT_NE(msg, nullptr);
    // The message names the rejected number, here from the last failing call.
    EXPECT_NE(std::string(msg).find("no seismic region 51"), std::string::npos) << msg;
    free(msg);
    elog_clear_register(0);
    // Tested on an emptied register to show that grnumber also leaves one message when it returns
    // -1.
    EXPECT_EQ(grnumber(91, 0), -1);
    EXPECT_EQ(elog_count(), 1);
    elog_clear_register(0);
}
