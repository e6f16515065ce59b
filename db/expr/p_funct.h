// The implementations behind the rows of the built-in function table, one
// family per exfunct_*.cpp file, each in the shape its row's kind and
// types call for (see "Calling the function library" in p_eval.h).
#pragma once

#include <regex.h>

#include "lg/db.h"

namespace lg_funct {

// Degrees to radians and back, with the one value of pi every angle row
// uses.
constexpr double kPi = 3.141592653589793;
inline double radians(double degrees) { return degrees * kPi / 180.0; }
inline double degrees(double radians) { return radians * 180.0 / kPi; }

// Arithmetic and trigonometry (exfunct_math.cpp).
double abs(double a);
double ceil(double a);
double floor(double a);
double aint(double a);
double sqrt(double a);
double dbcos(double a);
double dbsin(double a);
double dbtan(double a);
double dbatan(double a, double b);
double log(double a);
double log10(double a);
double dbsign(double a);
double exp(double a);
long dbisnan(double a);
double amin(double a, double b);
double amax(double a, double b);

// Geography and regions (exfunct_geo.cpp).
double distance(double lat1, double lon1, double lat2, double lon2);
double azimuth(double lat1, double lon1, double lat2, double lon2);
double latitude(double lat, double lon, double delta, double azimuth);
double longitude(double lat, double lon, double delta, double azimuth);
double deg2km(double a);
double km2deg(double a);
long lgrnumber(double lat, double lon);
char *gregion(double lat, double lon);
long srn(double lat, double lon);
char *sregion(double lat, double lon);

// Travel times, slownesses and arrival times (exfunct_travel.cpp).  A
// phase without an arrival fails the evaluation.
double pphasetime(double delta, double depth);
double sphasetime(double delta, double depth);
double pphase_slowness(double delta, double depth);
double sphase_slowness(double delta, double depth);
double exphasetime(const char *phase, const char *delta, const char *depth);
double exphase_slowness(const char *phase, const char *delta, const char *depth);
double arrival(Dbptr db, const char *phase);
double parrival(Dbptr db);
double sarrival(Dbptr db);
double phase_arrival(Dbptr db, double velocity);

// Times (exfunct_time.cpp).
double std_now();
double epoch(long yearday);
double date2e(double year, double month, double day, double seconds);
long lyearday(double t);
char *strdate(double t);
char *strtime(double t);
char *strydtime(double t);
char *strtdelta(double t);
char *exepoch2str(const char *time, const char *format);
char *exzepoch2str(const char *time, const char *format, const char *zone);
double str2epoch(const char *text);

// Texts (exfunct_text.cpp).
char *exsubstr(const char *s, const char *first, const char *n);
long exstrlen(const char *s);
char *ssub(const char *text, regex_t *pattern, const char *replacement);

// Paths and files (exfunct_path.cpp).
char *exdirname(const char *path);
char *exbasename(const char *path);
char *exconcatpaths(const char *a, const char *b);
long file_exists(const char *path);
char *file_abspath(Dbptr db, const char *path);

// Values read from the record (exfunct_record.cpp).
char *null_value(Dbptr db, const char *name);
long record_number(Dbptr db);
char *ex_dbfilename(Dbptr db);
char *ex_dbextfile(Dbptr db, const char *table);

// Counts and aggregates over a table or a bundle (exfunct_aggregate.cpp);
// the counts are remembered per thread.
long count_group(Dbptr db);
long count_table(Dbptr db);
double sum_group(Dbptr db, Expression *a);
double sum_table(Dbptr db, Expression *a);
double max_group(Dbptr db, Expression *a);
double max_table(Dbptr db, Expression *a);
double min_group(Dbptr db, Expression *a);
double min_table(Dbptr db, Expression *a);

}  // namespace lg_funct
