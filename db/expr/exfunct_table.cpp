// The built-in function table: every function an expression can call, in
// a fixed order (the compiler finds rows by name, compiled trees and the
// evaluator by row number).  The comment of each row names its
// implementation.
#include "expr/p_eval.h"

namespace {

constexpr int I = dbINTEGER, R = dbREAL, T = dbTIME, Y = dbYEARDAY, S = dbSTRING;

}  // namespace

extern "C" {

const Function LGFunctions[] = {
    {"distance", R, R, exFUNCTION4, 4, nullptr, nullptr, nullptr},          // distance
    {"deg2km", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},            // deg2km
    {"km2deg", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},            // km2deg
    {"azimuth", R, R, exFUNCTION4, 4, nullptr, nullptr, nullptr},           // azimuth
    {"latitude", R, R, exFUNCTION4, 4, nullptr, nullptr, nullptr},          // latitude
    {"longitude", R, R, exFUNCTION4, 4, nullptr, nullptr, nullptr},         // longitude
    {"abs", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // fabs
    {"ceil", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},              // ceil
    {"floor", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},             // floor
    {"int", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // aint
    {"sqrt", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},              // sqrt
    {"cos", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // dbcos
    {"sin", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // dbsin
    {"tan", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // dbtan
    {"atan", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},              // dbatan
    {"log", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // log
    {"log10", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},             // log10
    {"sign", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},              // dbsign
    {"exp", R, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // exp
    {"nan", I, R, exFUNCTION1, 1, nullptr, nullptr, nullptr},               // dbisnan
    {"epoch", T, I, exFUNCTION1, 1, nullptr, nullptr, nullptr},             // epoch
    {"ptime", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},             // pphasetime
    {"pphasetime", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},        // pphasetime
    {"pphase_slowness", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},   // pphase_slowness
    {"stime", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},             // sphasetime
    {"sphasetime", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},        // sphasetime
    {"sphase_slowness", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},   // sphase_slowness
    {"phase_slowness", R, S, exFUNCTION3, 3, nullptr, nullptr, nullptr},    // exphase_slowness
    {"phasetime", R, S, exFUNCTION3, 3, nullptr, nullptr, nullptr},         // exphasetime
    {"min", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},               // amin
    {"max", R, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},               // amax
    {"grn", I, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},               // lgrnumber
    {"grname", S, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},            // gregion
    {"gregion", S, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},           // gregion
    {"srn", I, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},               // srn
    {"srname", S, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},            // sregion
    {"sregion", S, R, exFUNCTION2, 2, nullptr, nullptr, nullptr},           // sregion
    {"now", T, R, exFUNCTION0, 0, nullptr, nullptr, nullptr},               // std_now
    {"arrival", T, S, exDBFUNCTION1, 1, nullptr, nullptr, nullptr},         // arrival
    {"parrival", T, R, exDBFUNCTION0, 0, nullptr, nullptr, nullptr},        // parrival
    {"sarrival", T, R, exDBFUNCTION0, 0, nullptr, nullptr, nullptr},        // sarrival
    {"phase_arrival", T, R, exDBFUNCTION1, 1, nullptr, nullptr, nullptr},   // phase_arrival
    {"null", S, S, exDBFUNCTION1, 1, nullptr, nullptr, nullptr},            // null_value
    {"date2e", T, R, exFUNCTION4, 4, nullptr, nullptr, nullptr},            // date2e
    {"yearday", Y, T, exFUNCTION1, 1, nullptr, nullptr, nullptr},           // lyearday
    {"strdate", S, T, exFUNCTION1, 1, nullptr, nullptr, nullptr},           // strdate
    {"strtime", S, T, exFUNCTION1, 1, nullptr, nullptr, nullptr},           // strtime
    {"strydtime", S, T, exFUNCTION1, 1, nullptr, nullptr, nullptr},         // strydtime
    {"dirname", S, S, exFUNCTION1, 1, nullptr, nullptr, nullptr},           // exdirname
    {"basename", S, S, exFUNCTION1, 1, nullptr, nullptr, nullptr},          // exbasename
    {"substr", S, S, exFUNCTION3, 3, nullptr, nullptr, nullptr},            // exsubstr
    {"strlen", I, S, exFUNCTION1, 1, nullptr, nullptr, nullptr},            // exstrlen
    {"concatpaths", S, S, exFUNCTION2, 2, nullptr, nullptr, nullptr},       // exconcatpaths
    {"epoch2str", S, S, exFUNCTION2, 2, nullptr, nullptr, nullptr},         // exepoch2str
    {"%epoch2str", S, S, exFUNCTION2, 2, nullptr, nullptr, nullptr},        // exepoch2str
    {"%zepoch2str", S, S, exFUNCTION3, 3, nullptr, nullptr, nullptr},       // exzepoch2str
    {"strtdelta", S, T, exFUNCTION1, 1, nullptr, nullptr, nullptr},         // strtdelta
    {"str2epoch", T, S, exFUNCTION1, 1, nullptr, nullptr, nullptr},         // str2epoch
    {"patsub", S, S, exPATSUB, 3, nullptr, nullptr, nullptr},               // ssub
    {"record", I, 0, exDBFUNCTION0, 0, nullptr, nullptr, nullptr},          // record_number
    {"is_present", I, S, exFUNCTION1, 1, nullptr, nullptr, nullptr},        // file_exists
    {"abspath", S, S, exDBFUNCTION1, 1, nullptr, nullptr, nullptr},         // file_abspath
    {"count", I, 0, exGENERIC, 0, nullptr, nullptr, nullptr},               // the two rows below
    {"%count_group", I, 0, exDBFUNCTION0, 0, nullptr, nullptr, nullptr},    // count_group
    {"count_table", I, 0, exDBFUNCTION0, 0, nullptr, nullptr, nullptr},     // count_table
    {"extfile", S, 0, exGENERIC, 0, nullptr, nullptr, nullptr},             // the two rows below
    {"%dbfilename", S, 0, exDBFUNCTION0, 0, nullptr, nullptr, nullptr},     // ex_dbfilename
    {"%dbextfile", S, S, exDBFUNCTION1, 1, nullptr, nullptr, nullptr},      // ex_dbextfile
    {"sum", R, R, exGENERIC, 1, nullptr, nullptr, nullptr},                 // the two rows below
    {"%sum_group", R, R, exAGGREGATE, 1, nullptr, nullptr, nullptr},        // sum_group
    {"sum_table", R, R, exAGGREGATE, 1, nullptr, nullptr, nullptr},         // sum_table
    {"%MAX", R, R, exGENERIC, 1, nullptr, nullptr, nullptr},                // the two rows below
    {"%max_group", R, R, exAGGREGATE, 1, nullptr, nullptr, nullptr},        // max_group
    {"max_table", R, R, exAGGREGATE, 1, nullptr, nullptr, nullptr},         // max_table
    {"%MIN", R, R, exGENERIC, 1, nullptr, nullptr, nullptr},                // the two rows below
    {"%min_group", R, R, exAGGREGATE, 1, nullptr, nullptr, nullptr},        // min_group
    {"min_table", R, R, exAGGREGATE, 1, nullptr, nullptr, nullptr},         // min_table
};

const int LGnfunctions = sizeof LGFunctions / sizeof LGFunctions[0];

}  // extern "C"

static_assert(sizeof LGFunctions / sizeof LGFunctions[0] == 77, "the function table has 77 rows");
